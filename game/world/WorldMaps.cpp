// WorldMaps.cpp: map files, the compact map text and its digest, map information and the map list.
#include "world/World.h"

#include "app/CustomConfigFile.h"
#include "app/FileAccess.h"
#include "app/MD5.h"
#include "app/Version.h"
#include "world/WorldServices.h"

#include <OgreResourceGroupManager.h>
#include <OgreStringConverter.h>
#include <tinyxml.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>

namespace
{
const char* const mapExtension = ".map";
const char* const infoExtension = ".xml";
const char* const downloadsPrefix = "downloads/";
// Map documents are five elements deep; anything far deeper is refused before the recursive parser.
const int maxXmlDepth = 64;
// Our elements carry at most five attributes; the reader checks each new one against all before it.
const int maxXmlAttributes = 16;
// Every square and block of a map at the caps, and room for its block types.
const size_t maxXmlElements =
    size_t(CWorld::maxGridSize) * CWorld::maxGridSize + size_t(CWorld::maxBlocksPerMap) + 16384;
// Map-information files hold one element.
const size_t maxInfoFileBytes = 64 * 1024;
// Squares walked between two looks at a pending quit.
const size_t quitCheckSquares = 1024;

// Block types renamed since older maps were saved (old name -> current name).
const std::map<std::string, std::string>& RenameTable()
{
    static const std::map<std::string, std::string> table = {
        {"Small Wall Egypt", "Small Wall Style 1"},
        {"Small Wall Bricks", "Small Wall Style 2"},
        {"Big Wall Egypt", "Big Wall Style 1"},
        {"Big Wall Window", "Big Wall Style 1 Decoration 1"},
        {"Big Wall Column", "Big Wall Style 1 Column"},
        {"Big Wall Bricks", "Big Wall Style 2"},
        {"Big Wall Fusion", "Big Wall Fusion Styles 1-2"},
        {"Small Wall Egypt Corner", "Small Wall Style 1 Corner"},
        {"Small Wall Bricks Corner", "Small Wall Style 2 Corner"},
        {"Big Wall Egypt Corner", "Big Wall Style 1 Corner"},
        {"Big Wall Bricks Corner", "Big Wall Style 2 Corner"},
        {"Spawn Red", "Player Spawn Red"},
        {"Spawn Blue", "Player Spawn Blue"},
        {"Flag Red", "Flag Spawn Red"},
        {"Flag Blue", "Flag Spawn Blue"},
        {"White Tiles", "Cube Style 1"},
        {"Yellow Tiles", "Cube Style 2"},
        {"Ramp", "Ramp Style 1"},
        {"Short Ramp", "Ramp Style 1 Steep"},
        {"Stairs", "Ramp Style 2"},
        {"Short Stairs", "Ramp Style 2 Steep"},
        {"Rock", "Cube Style 3"},
        {"Clay", "Cube Style 4"},
        {"Box", "Box Style 1"},
        {"Box Bananas", "Box Style 2"},
        {"Box Fragile", "Box Style 3"},
        {"Rock Burried 1", "Obstacle Small Style 1"},
        {"Rock Burried 2", "Obstacle Small Style 2"},
        {"Rock Burried 3", "Obstacle Medium Style 1"},
        {"Rock Flatten", "Obstacle Large Style 1"},
        {"Spawn Deathmatch", "Player Spawn Deathmatch"},
        {"Texture Impact Crater", "Ground Decoration 1"},
        {"Texture White Tiles", "Ground Style 1"},
        {"Texture Yellow Tiles", "Ground Style 2"},
        {"Texture Carpet Center", "Ground Cover 1 Center"},
        {"Texture Carpet Corner", "Ground Cover 1 Corner"},
        {"Texture Carpet Border", "Ground Cover 1 Side"},
        {"Texture Sand Dinosaur", "Ground Style 3 Decoration 1"},
        {"Texture Sand Oasis", "Ground Style 3 Decoration 2"},
        {"Texture Sand", "Ground Style 3"},
        {"Texture Dryness", "Ground Style 4"},
        {"Texture Pavement", "Ground Style 6"},
        {"Texture Dust", "Ground Style 5"},
        {"Texture Broken Tiles", "Ground Style 2 Decoration 1"}};
    return table;
}

bool EndsWithMap(const std::string& name)
{
    return name.size() >= 4 && name.compare(name.size() - 4, 4, mapExtension) == 0;
}

std::string WithMapExtension(const std::string& name)
{
    return EndsWithMap(name) ? name : name + mapExtension;
}

std::string WithoutMapExtension(const std::string& name)
{
    return name.size() > 3 && EndsWithMap(name) ? name.substr(0, name.size() - 4) : name;
}

// The map's file name with ".map" appended when missing; empty for a name that is not safe.
std::string SafeMapFileName(const std::string& name)
{
    const std::string fileName = WithMapExtension(name);
    return CWorld::IsSafeMapName(fileName) ? fileName : std::string();
}

// An integer attribute, 0 when absent. Text that is not a whole decimal number within the int range
// ("4294967297", "1e9", "-0x10") gives false and a reason, never a wrapped value.
bool ReadInt(const TiXmlElement* element, const char* name, int& out, std::string& why)
{
    out = 0;
    const char* text = element->Attribute(name);
    if (!text || ParseConfigInt(text, out))
        return true;
    std::string shown(text);
    if (shown.size() > 32)
        shown = shown.substr(0, 32) + "...";
    why = std::string(element->Value()) + " " + name + " \"" + shown + "\" is not a whole number in range";
    return false;
}

// An integer attribute already checked by CheckMap (0 when absent).
int IntAttribute(const TiXmlElement* element, const char* name)
{
    int value = 0;
    std::string ignored;
    return ReadInt(element, name, value, ignored) ? value : 0;
}

std::string StringAttribute(const TiXmlElement* element, const char* name, const std::string& fallback)
{
    const char* value = element->Attribute(name);
    return value ? std::string(value) : fallback;
}

bool StartsWith(const char* p, const char* prefix, bool ignoreCase)
{
    for (; *prefix; ++p, ++prefix)
    {
        const int a = static_cast<unsigned char>(*p);
        const int b = static_cast<unsigned char>(*prefix);
        if (ignoreCase ? std::tolower(a) != std::tolower(b) : a != b)
            return false;
    }
    return true;
}

// The number of bytes the XML reader takes as one character in UTF-8 (a superset of its lead bytes).
int Utf8Length(unsigned char c)
{
    return c >= 0xF8 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
}

// Why the recursive XML reader must not be given the text, found in one linear walk over it as the reader
// would walk it: elements nested too deep, too many elements, or an element with too many attributes
// (the reader's cost grows with the square of an element's attributes). Declarations, comments, CDATA
// and unknown tags are measured by the reader's own node parsers. Text on which the walk could part from
// the reader is refused too: a multi-byte lead byte followed by markup (the reader skips it whole), or a
// '<' inside a tag. Empty when the text may be parsed.
std::string XmlShapeProblem(const std::string& text)
{
    const char* p = text.c_str();
    for (const char* q = p; *q; ++q)
        for (int k = 1; k < Utf8Length(static_cast<unsigned char>(*q)); ++k)
            if (static_cast<unsigned char>(q[k]) < 0x80)
                return "has a character the XML reader cannot follow";
    int depth = 0;
    size_t elements = 0;
    while (p && *p)
    {
        if (*p != '<')
        {
            ++p;
            continue;
        }
        const unsigned char next = static_cast<unsigned char>(p[1]);
        if (next == '/')
        {
            // An end tag (an unknown tag outside every element).
            depth = std::max(0, depth - 1);
            p = std::strchr(p, '>');
            p = p ? p + 1 : nullptr;
        }
        else if (next == '_' || next >= 127 || std::isalpha(next))
        {
            // A start tag: attribute values are quoted; "/>" ends an empty element.
            if (++elements > maxXmlElements)
                return "has more than " + std::to_string(maxXmlElements) + " elements";
            int attributes = 0;
            const char* q = p + 1;
            for (; *q && *q != '>'; ++q)
            {
                if (*q == '<')
                    return "has a '<' inside a tag";
                if (*q == '=' && ++attributes > maxXmlAttributes)
                    return "has an element with more than " + std::to_string(maxXmlAttributes) + " attributes";
                if (*q == '"' || *q == '\'')
                {
                    q = std::strchr(q + 1, *q);
                    if (!q)
                        return std::string();
                }
            }
            if (!*q)
                return std::string();
            if (q[-1] != '/' && ++depth > maxXmlDepth)
                return "nests elements deeper than " + std::to_string(maxXmlDepth);
            p = q + 1;
        }
        else if (StartsWith(p, "<?xml", true))
        {
            TiXmlDeclaration declaration;
            p = declaration.Parse(p, nullptr, TIXML_ENCODING_UNKNOWN);
        }
        else if (StartsWith(p, "<!--", false))
        {
            TiXmlComment comment;
            p = comment.Parse(p, nullptr, TIXML_ENCODING_UNKNOWN);
        }
        else if (StartsWith(p, "<![CDATA[", false))
        {
            TiXmlText cdata("");
            cdata.SetCDATA(true);
            p = cdata.Parse(p, nullptr, TIXML_ENCODING_UNKNOWN);
        }
        else
        {
            TiXmlUnknown unknown;
            p = unknown.Parse(p, nullptr, TIXML_ENCODING_UNKNOWN);
        }
    }
    return std::string();
}

// Why the text is not an XML document the map code may read; empty when it parsed.
std::string ParseXml(const std::string& text, TiXmlDocument& document)
{
    const std::string problem = XmlShapeProblem(text);
    if (!problem.empty())
        return problem;
    document.Parse(text.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
    if (document.Error())
        return std::string("is not well-formed XML (") + document.ErrorDesc() + ")";
    return std::string();
}

// Reads and parses folder + name as a bounded regular file inside its folder; why not, or empty.
std::string LoadXmlFile(const std::string& folder, const std::string& name, size_t maxBytes,
                        TiXmlDocument& document)
{
    std::string text;
    const std::string problem = ReadFileInFolder(folder, name, maxBytes, text);
    return problem.empty() ? ParseXml(text, document) : problem;
}

// The document as text, in the indented layout of saved maps.
std::string PrintDocument(const TiXmlDocument& document)
{
    TiXmlPrinter printer;
    document.Accept(&printer);
    return printer.Str();
}

// A name from a file or a peer as it may appear on the console: printable and short.
std::string Printable(const std::string& name)
{
    std::string shown;
    for (char c : name.substr(0, 80))
        shown += static_cast<unsigned char>(c) < 0x20 || c == 0x7f || c == '^' ? '?' : c;
    return name.size() > 80 ? shown + "..." : shown;
}

// The grid element of a map: Squares, or the root itself in maps without one.
TiXmlElement* SquaresElement(TiXmlElement* root)
{
    TiXmlElement* squares = root->FirstChildElement("Squares");
    return squares ? squares : root;
}

// Why a parsed map cannot be read into the world (empty when it can), found before anything changes:
// the grid size, every integer the reader uses, and the caps on layers per square and blocks per map.
// w and h receive the grid size.
std::string CheckMap(TiXmlElement* root, int& w, int& h)
{
    std::string why;
    TiXmlElement* squares = SquaresElement(root);
    if (!ReadInt(squares, "Width", w, why) || !ReadInt(squares, "Height", h, why))
        return why;
    if (w < 1 || h < 1 || w > CWorld::maxGridSize || h > CWorld::maxGridSize)
        return "has a grid of " + std::to_string(w) + " x " + std::to_string(h) + " squares (1 to " +
               std::to_string(CWorld::maxGridSize) + " a side)";
    int value = 0;
    if (TiXmlElement* types = root->FirstChildElement("Types"))
        for (TiXmlElement* type = types->FirstChildElement("Type"); type; type = type->NextSiblingElement("Type"))
            if (!ReadInt(type, "Width", value, why) || !ReadInt(type, "Height", value, why))
                return why;
    const size_t count = size_t(w) * size_t(h);
    size_t index = 0;
    size_t blocks = 0;
    for (TiXmlElement* square = squares->FirstChildElement("Square"); square && index < count;
         square = square->NextSiblingElement("Square"), ++index)
    {
        int layers = 0;
        for (TiXmlElement* layer = square->FirstChildElement("Layer"); layer; layer = layer->NextSiblingElement("Layer"))
        {
            if (++layers > CWorld::maxLayersPerSquare)
                return "has more than " + std::to_string(CWorld::maxLayersPerSquare) + " layers on square (" +
                       std::to_string(index % size_t(w)) + ", " + std::to_string(index / size_t(w)) + ")";
            if (++blocks > size_t(CWorld::maxBlocksPerMap))
                return "has more than " + std::to_string(CWorld::maxBlocksPerMap) + " blocks";
            if (!ReadInt(layer, "Rotation", value, why) || !ReadInt(layer, "Index", value, why))
                return why;
        }
    }
    return std::string();
}
}

bool CWorld::IsSafeMapName(const std::string& name)
{
    std::string rest = name;
    if (rest.compare(0, std::string(downloadsPrefix).size(), downloadsPrefix) == 0)
        rest = rest.substr(std::string(downloadsPrefix).size());
    if (rest.empty() || rest[0] == '.' || rest.find("..") != std::string::npos)
        return false;
    // ASCII only: the locale must not widen the set.
    for (char c : rest)
        if (!(c >= 'a' && c <= 'z') && !(c >= 'A' && c <= 'Z') && !(c >= '0' && c <= '9') && c != '-' && c != '_' &&
            c != '.')
            return false;
    return true;
}

bool CWorld::WriteMap(TiXmlDocument& document)
{
    document.LinkEndChild(new TiXmlDeclaration("1.0", "", ""));
    TiXmlElement* root = new TiXmlElement("World");
    root->SetAttribute("Version", Tarn::GetVersionText());
    root->SetAttribute("Author", author);
    document.LinkEndChild(root);

    TiXmlElement* typesElement = new TiXmlElement("Types");
    root->LinkEndChild(typesElement);
    for (const std::string& name : GetUsedTypeNames())
    {
        const BLOCK_TYPE type = GetBlockType(name);
        TiXmlElement* typeElement = new TiXmlElement("Type");
        typeElement->SetAttribute("Name", name);
        typeElement->SetAttribute("Height", type.height);
        typeElement->SetAttribute("Width", type.width);
        typeElement->SetAttribute("MeshName", type.mesh);
        typeElement->SetAttribute("Flags", static_cast<int>(type.flags));
        for (const BLOCK_LEVEL& level : type.levels)
        {
            std::string values;
            for (int i = 0; i < 8; ++i)
                values += (i ? " " : "") + Ogre::StringConverter::toString(level[i], 6);
            TiXmlElement* levelElement = new TiXmlElement("Levels");
            levelElement->SetAttribute("Levels", values);
            typeElement->LinkEndChild(levelElement);
        }
        typesElement->LinkEndChild(typeElement);
    }

    TiXmlElement* squaresElement = new TiXmlElement("Squares");
    squaresElement->SetAttribute("Width", width);
    squaresElement->SetAttribute("Height", height);
    root->LinkEndChild(squaresElement);
    for (const CSquare& square : squares)
    {
        TiXmlElement* squareElement = new TiXmlElement("Square");
        for (const LAYER& layer : square.GetLayers())
        {
            TiXmlElement* layerElement = new TiXmlElement("Layer");
            layerElement->SetAttribute("TypeName", layer.typeName);
            layerElement->SetAttribute("Rotation", layer.rotation);
            layerElement->SetAttribute("Index", layer.index);
            squareElement->LinkEndChild(layerElement);
        }
        squaresElement->LinkEndChild(squareElement);
    }
    return true;
}

bool CWorld::SaveMapToFile(const std::string& name, bool setCurrent)
{
    const std::string fileName = SafeMapFileName(name);
    if (fileName.empty())
        return false;
    TiXmlDocument document;
    WriteMap(document);
    if (setCurrent)
        currentMap = WithoutMapExtension(fileName);
    // Through a temporary file renamed over the name: a link in the folder is replaced, not followed.
    return WriteFileAtomically(mapsDirectory + fileName, PrintDocument(document), 0644);
}

void CWorld::RenameOldTypes(const std::string& /*version*/, TiXmlDocument& document)
{
    TiXmlElement* root = document.RootElement();
    if (!root)
        return;
    const std::map<std::string, std::string>& table = RenameTable();
    auto rename = [&table](TiXmlElement* element, const char* attribute) {
        const char* value = element->Attribute(attribute);
        if (!value)
            return;
        std::map<std::string, std::string>::const_iterator entry = table.find(value);
        if (entry != table.end())
            element->SetAttribute(attribute, entry->second);
    };
    if (TiXmlElement* types = root->FirstChildElement("Types"))
        for (TiXmlElement* type = types->FirstChildElement("Type"); type; type = type->NextSiblingElement("Type"))
            rename(type, "Name");
    for (TiXmlElement* square = SquaresElement(root)->FirstChildElement("Square"); square;
         square = square->NextSiblingElement("Square"))
        for (TiXmlElement* layer = square->FirstChildElement("Layer"); layer; layer = layer->NextSiblingElement("Layer"))
            rename(layer, "TypeName");
}

bool CWorld::ParseMap(TiXmlDocument& document)
{
    return ReadMapDocument(document).empty();
}

std::string CWorld::ReadMapDocument(TiXmlDocument& document)
{
    TiXmlElement* root = document.RootElement();
    if (!root)
        return "has no root element";
    // Sizes, numbers and counts come from files and servers: check them before anything changes.
    int mapWidth = 0;
    int mapHeight = 0;
    const std::string problem = CheckMap(root, mapWidth, mapHeight);
    if (!problem.empty())
        return problem;
    TiXmlElement* squaresElement = SquaresElement(root);

    const char* version = root->Attribute("Version");
    if (version)
        RenameOldTypes(version, document);
    author = StringAttribute(root, "Author", "Unknown");

    std::set<std::string> accepted;
    std::vector<std::string> rejected;
    if (TiXmlElement* types = root->FirstChildElement("Types"))
    {
        for (TiXmlElement* typeElement = types->FirstChildElement("Type"); typeElement;
             typeElement = typeElement->NextSiblingElement("Type"))
        {
            const char* name = typeElement->Attribute("Name");
            if (!name)
                continue;
            const BLOCK_TYPE type = GetBlockType(name);
            if (!type.mesh.empty() && type.width == IntAttribute(typeElement, "Width") &&
                type.height == IntAttribute(typeElement, "Height"))
                accepted.insert(name);
            else
                rejected.push_back(name);
        }
    }
    if (!rejected.empty())
    {
        WorldServices::Get().PrintConsole("Warning: " + std::to_string(rejected.size()) +
                                    " blocks have changed or couldn't be found:");
        for (const std::string& name : rejected)
            WorldServices::Get().PrintConsole(name);
    }

    CreateGrid(mapWidth, mapHeight);
    int dropped = 0;
    size_t index = 0;
    for (TiXmlElement* squareElement = squaresElement->FirstChildElement("Square");
         squareElement && index < squares.size(); squareElement = squareElement->NextSiblingElement("Square"), ++index)
    {
        if (index % quitCheckSquares == 0 && WorldServices::Get().QuitRequested())
            return "was cut short: the program is ending";
        CSquare& square = squares[index];
        for (TiXmlElement* layerElement = squareElement->FirstChildElement("Layer"); layerElement;
             layerElement = layerElement->NextSiblingElement("Layer"))
        {
            const char* typeName = layerElement->Attribute("TypeName");
            if (!typeName)
                continue;
            if (!accepted.count(typeName))
            {
                ++dropped;
                continue;
            }
            LAYER layer;
            layer.typeName = typeName;
            layer.rotation = ((IntAttribute(layerElement, "Rotation") % 4) + 4) % 4;
            layer.index = IntAttribute(layerElement, "Index");
            square.GetLayers().push_back(layer);
        }
        square.RecomputeHeights();
    }
    if (dropped > 0)
        WorldServices::Get().PrintConsole(std::to_string(dropped) + " squares were not loaded correctly!");
    return std::string();
}

bool CWorld::RefuseMap(const std::string& name, const std::string& why)
{
    WorldServices::Get().Warn("Map \"" + Printable(name) + "\" refused: " + why);
    return false;
}

bool CWorld::GetMapText(std::string& out)
{
    TiXmlDocument document;
    WriteMap(document);
    TiXmlPrinter printer;
    printer.SetIndent("");
    printer.SetLineBreak("");
    document.Accept(&printer);
    out = printer.Str();
    return true;
}

std::vector<unsigned char> CWorld::GetMapDigest()
{
    std::string text;
    if (!GetMapText(text))
        return std::vector<unsigned char>();
    return MD5Digest(text);
}

bool CWorld::LoadMapFromText(const std::string& text, const std::string& name)
{
    if (!IsSafeMapName(name))
        return RefuseMap(name, "has a name that is not a plain file name");
    if (text.size() > maxMapFileBytes)
        return RefuseMap(name, "is larger than " + std::to_string(maxMapFileBytes) + " bytes");
    TiXmlDocument document;
    std::string problem = ParseXml(text, document);
    if (problem.empty())
        problem = ReadMapDocument(document);
    if (!problem.empty())
        return RefuseMap(name, problem);
    currentMap = name;
    return true;
}

std::set<std::string> CWorld::GetUsedTypeNames() const
{
    std::set<std::string> names;
    for (const CSquare& square : squares)
        for (const LAYER& layer : square.GetLayers())
            names.insert(layer.typeName);
    return names;
}

bool CWorld::ReadMapHeader(TiXmlDocument& document, MAP_DETAILS& out)
{
    TiXmlElement* root = document.RootElement();
    TiXmlElement* squaresElement = root ? root->FirstChildElement("Squares") : nullptr;
    if (!squaresElement)
        return false;
    out.author = StringAttribute(root, "Author", "Unknown");
    out.width = IntAttribute(squaresElement, "Width");
    out.height = IntAttribute(squaresElement, "Height");
    return true;
}

void CWorld::WriteMapInfoCache(const std::string& mapName, const MAP_DETAILS& details)
{
    const std::string name = WithoutMapExtension(mapName);
    if (!IsSafeMapName(name))
        return;
    TiXmlDocument document;
    document.LinkEndChild(new TiXmlDeclaration("1.0", "", ""));
    TiXmlElement* root = new TiXmlElement("World");
    root->SetAttribute("Version", Tarn::GetVersionText());
    root->SetAttribute("MapWidth", details.width);
    root->SetAttribute("MapHeight", details.height);
    root->SetAttribute("Author", details.author);
    document.LinkEndChild(root);
    // Like server.cfg: a temporary file renamed over the name, so a link there is never written through.
    WriteFileAtomically(cacheDirectory + name + infoExtension, PrintDocument(document), 0644);
}

bool CWorld::ReadMapInfoCache(const std::string& mapName, MAP_DETAILS& out)
{
    const std::string name = WithoutMapExtension(mapName);
    if (!IsSafeMapName(name))
        return false;
    TiXmlDocument document;
    if (!LoadXmlFile(cacheDirectory, name + infoExtension, maxInfoFileBytes, document).empty())
        return false;
    TiXmlElement* root = document.RootElement();
    if (!root)
        return false;
    out.author = StringAttribute(root, "Author", "Unknown");
    int w = 0;
    int h = 0;
    std::string ignored;
    if (!root->Attribute("MapWidth") || !root->Attribute("MapHeight") || !ReadInt(root, "MapWidth", w, ignored) ||
        !ReadInt(root, "MapHeight", h, ignored))
        return false;
    out.width = w;
    out.height = h;
    return true;
}

MAP_DETAILS CWorld::GetMapDetails(const std::string& mapName)
{
    MAP_DETAILS details;
    if (ReadMapInfoCache(mapName, details))
        return details;
    details = MAP_DETAILS();
    const std::string fileName = SafeMapFileName(mapName);
    if (fileName.empty())
    {
        RefuseMap(mapName, "has a name that is not a plain file name");
        return MAP_DETAILS();
    }
    TiXmlDocument document;
    std::string problem = LoadXmlFile(mapsDirectory, fileName, maxMapFileBytes, document);
    int mapWidth = 0;
    int mapHeight = 0;
    if (problem.empty() && document.RootElement())
        problem = CheckMap(document.RootElement(), mapWidth, mapHeight);
    // A map that cannot be read or would be refused gets no information file: the next look tries again.
    if (!problem.empty())
    {
        RefuseMap(fileName, problem);
        return MAP_DETAILS();
    }
    if (!ReadMapHeader(document, details))
        return MAP_DETAILS();
    WriteMapInfoCache(mapName, details);
    return details;
}

std::vector<std::string> CWorld::GetMapList()
{
    std::vector<std::string> names;
    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    if (!groups.resourceGroupExists("Maps"))
        return names;
    Ogre::StringVectorPtr found = groups.findResourceNames("Maps", "*.map");
    for (const std::string& name : *found)
        names.push_back(name.substr(0, name.size() - 4));
    return names;
}

bool CWorld::LoadMap(const std::string& name, bool setCurrent)
{
    const std::string fileName = SafeMapFileName(name);
    if (fileName.empty())
        return RefuseMap(WithMapExtension(name), "has a name that is not a plain file name");
    TiXmlDocument document;
    std::string problem = LoadXmlFile(mapsDirectory, fileName, maxMapFileBytes, document);
    // A document that the reader would refuse leaves the world, its name and the information file alone.
    TiXmlElement* root = document.RootElement();
    int mapWidth = 0;
    int mapHeight = 0;
    if (problem.empty())
        problem = root ? CheckMap(root, mapWidth, mapHeight) : "has no root element";
    if (!problem.empty())
        return RefuseMap(fileName, problem);
    if (setCurrent)
        currentMap = WithoutMapExtension(fileName);
    MAP_DETAILS details;
    if (!ReadMapHeader(document, details))
        details = MAP_DETAILS();
    WriteMapInfoCache(fileName, details);
    problem = ReadMapDocument(document);
    return problem.empty() || RefuseMap(fileName, problem);
}
