// The module "game": the network endpoint and the server list.
#include "app/ScriptModule.h"

#include "network/LANFinder.h"
#include "network/MasterClient.h"
#include "network/Network.h"
#include "network/ServersDataSource.h"

namespace script
{
namespace
{
// Lets scripts connect, host and browse servers. The three Connect forms end in one call to
// CNetwork::Connect, with zero in place of the ports a script leaves out. Server settings are
// properties backed by getter and setter methods, and the server list is read one record at a
// time.
typedef Manager<CNetwork> Network;

bool Connect(Network&, const Text& host, int port, int port2) { return Instance<CNetwork>().Connect(host, port, port2); }
bool ConnectToPort(Network& network, const Text& host, int port) { return Connect(network, host, port, 0); }
// Connect("host") becomes Connect("host", 0, 0), while Connect("host", 5000) becomes
// Connect("host", 5000, 0). The meaning of a zero port is left to CNetwork::Connect.
bool ConnectToDefaultPort(Network& network, const Text& host) { return Connect(network, host, 0, 0); }

// Returns the record by value, so the script owns a copy. Its Python class comes from
// RegisterRecords, which must have run before a script makes this call, or the result cannot be
// converted.
CServersDataSource::SERVER GetServerDetails(Manager<CServersDataSource>&, CServersDataSource::SERVER_TYPE type, int index)
{
    return Instance<CServersDataSource>().GetServerDetails(type, index);
}
}

void RegisterNetworkClass()
{
    // The method SetPassword and the property password end in the same setter, so a change there
    // affects both ways of writing it.
    ManagerClass<CNetwork>("CNetwork")
        .def("GetDefaultServerPort", &On<&CNetwork::GetDefaultServerPort>::Call)
        .def("IsClient", &On<&CNetwork::IsClient>::Call)
        .def("IsServer", &On<&CNetwork::IsServer>::Call)
        .def("IsConnected", &On<&CNetwork::IsConnected>::Call)
        .def("Disconnect", &On<&CNetwork::Disconnect>::Call)
        .def("Connect", &ConnectToDefaultPort)
        .def("Connect", &ConnectToPort)
        .def("Connect", &Connect)
        .def("SetPassword", &On<&CNetwork::SetPassword>::Call)
        .add_property("serverName", &On<&CNetwork::GetServerName>::Call, &On<&CNetwork::SetServerName>::Call)
        .add_property("password", &On<&CNetwork::GetPassword>::Call, &On<&CNetwork::SetPassword>::Call)
        .add_property("maxPlayers", &On<&CNetwork::GetMaxPlayers>::Call, &On<&CNetwork::SetMaxPlayers>::Call)
        .add_property("serverPort", &On<&CNetwork::GetServerPort>::Call, &On<&CNetwork::SetServerPort>::Call);
}

void RegisterServerListClasses()
{
    ManagerClass<CMasterClient>("CMasterClient")
        .def("GetListFromMasterServer", &On<&CMasterClient::GetListFromMasterServer>::Call);
    ManagerClass<CLANFinder>("CLANFinder").def("SearchServers", &On<&CLANFinder::SearchServers>::Call);
    ManagerClass<CServersDataSource>("CServersDataSource").def("GetServerDetails", &GetServerDetails);
}
}
