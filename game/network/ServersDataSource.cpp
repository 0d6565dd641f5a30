// The server list the menus read.
#include "network/ServersDataSource.h"

// Looks up one server record by list type and index, handing out a copy, or a default-constructed
// record when either is invalid.
template<> CServersDataSource* Ogre::Singleton<CServersDataSource>::msSingleton = nullptr;

CServersDataSource::CServersDataSource() = default;

CServersDataSource::~CServersDataSource() = default;

CServersDataSource::SERVER CServersDataSource::GetServerDetails(int type, int index) const
{
    const std::vector<SERVER>& list = type == LAN ? lanServers : internetServers;
    // An unknown type picked internetServers above; this check keeps it from returning an internet
    // record.
    if (type != LAN && type != INTERNET)
        return SERVER();
    if (index < 0 || static_cast<size_t>(index) >= list.size())
        return SERVER();
    return list[static_cast<size_t>(index)];
}
