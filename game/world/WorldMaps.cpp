// WorldMaps.cpp: map files, the compact map text and its digest, map information and the map list.
#include "world/World.h"

#include "app/MD5.h"
#include "app/Version.h"
#include "world/WorldServices.h"

#include <OgreResourceGroupManager.h>
#include <OgreStringConverter.h>
#include <tinyxml.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

namespace
{
const char* const mapExtension = ".map";
const char* const infoExtension = ".xml";
const char* const downloadsPrefix = "downloads/";
// Map documents are five elements deep; anything far deeper is refused before the recursive parser.
const int maxXmlDepth = 64;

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

int IntAttribute(const TiXmlElement* element, const char* name)
{
    int value = 0;
    if (element->QueryIntAttribute(name, &value) != TIXML_SUCCESS)
        return 0;
    return value;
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

// How deep the recursive XML reader would nest the elements of the text, found by walking the text as the
// reader does; declarations, comments, CDATA and unknown tags are measured by the reader's own node
// parsers. -1 for text on which the walk could part from the reader: a multi-byte lead byte followed by
// markup (the reader skips it whole), or a '<' inside a tag.
int XmlDepth(const std::string& text)
{
    const char* p = text.c_str();
    for (const char* q = p; *q; ++q)
        for (int k = 1; k < Utf8Length(static_cast<unsigned char>(*q)); ++k)
            if (static_cast<unsigned char>(q[k]) < 0x80)
                return -1;
    int depth = 0;
    int deepest = 0;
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
            const char* q = p + 1;
            for (; *q && *q != '>'; ++q)
            {
                if (*q == '<')
                    return -1;
                if (*q == '"' || *q == '\'')
                {
                    q = std::strchr(q + 1, *q);
                    if (!q)
                        return deepest;
                }
            }
            if (!*q)
                return deepest;
            if (q[-1] != '/')
                deepest = std::max(deepest, ++depth);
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
    return deepest;
}

bool ParseXml(const std::string& text, TiXmlDocument& document)
{
    const int depth = XmlDepth(text);
    if (depth < 0 || depth > maxXmlDepth)
        return false;
    document.Parse(text.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
    return !document.Error();
}

bool LoadXmlFile(const std::string& path, TiXmlDocument& document)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    std::ostringstream text;
    text << file.rdbuf();
    return ParseXml(text.str(), document);
}

// The grid element of a map: Squares, or the root itself in maps without one.
TiXmlElement* SquaresElement(TiXmlElement* root)
{
    TiXmlElement* squares = root->FirstChildElement("Squares");
    return squares ? squares : root;
}

// The grid size of a map, false when it lies outside 1..maxGridSize.
bool ReadGridSize(TiXmlElement* root, int& w, int& h)
{
    TiXmlElement* squares = SquaresElement(root);
    w = IntAttribute(squares, "Width");
    h = IntAttribute(squares, "Height");
    return w >= 1 && h >= 1 && w <= CWorld::maxGridSize && h <= CWorld::maxGridSize;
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
    return document.SaveFile(mapsDirectory + fileName);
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
    TiXmlElement* root = document.RootElement();
    if (!root)
        return false;
    // Sizes come from files and servers: check them before anything of the world changes.
    int mapWidth = 0;
    int mapHeight = 0;
    if (!ReadGridSize(root, mapWidth, mapHeight))
        return false;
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
    return true;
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
        return false;
    TiXmlDocument document;
    if (!ParseXml(text, document) || !ParseMap(document))
        return false;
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
    document.SaveFile(cacheDirectory + name + infoExtension);
}

bool CWorld::ReadMapInfoCache(const std::string& mapName, MAP_DETAILS& out)
{
    const std::string name = WithoutMapExtension(mapName);
    if (!IsSafeMapName(name))
        return false;
    TiXmlDocument document;
    if (!LoadXmlFile(cacheDirectory + name + infoExtension, document))
        return false;
    TiXmlElement* root = document.RootElement();
    if (!root)
        return false;
    out.author = StringAttribute(root, "Author", "Unknown");
    int w = 0;
    int h = 0;
    if (root->QueryIntAttribute("MapWidth", &w) != TIXML_SUCCESS ||
        root->QueryIntAttribute("MapHeight", &h) != TIXML_SUCCESS)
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
    TiXmlDocument document;
    // A map that cannot be read gets no information file: the next look tries the map again.
    if (fileName.empty() || !LoadXmlFile(mapsDirectory + fileName, document) ||
        !ReadMapHeader(document, details))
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
        return false;
    TiXmlDocument document;
    if (!LoadXmlFile(mapsDirectory + fileName, document))
        return false;
    // A document that ParseMap would refuse leaves the world, its name and the information file alone.
    TiXmlElement* root = document.RootElement();
    int mapWidth = 0;
    int mapHeight = 0;
    if (!root || !ReadGridSize(root, mapWidth, mapHeight))
        return false;
    if (setCurrent)
        currentMap = WithoutMapExtension(fileName);
    MAP_DETAILS details;
    if (!ReadMapHeader(document, details))
        details = MAP_DETAILS();
    WriteMapInfoCache(fileName, details);
    return ParseMap(document);
}
