// Master-server client.
#include "network/MasterClient.h"

// Ogre's Singleton constructor fills this pointer and its destructor clears it, so getSingletonPtr
// gives null while no client exists, which callers must check.
template<> CMasterClient* Ogre::Singleton<CMasterClient>::msSingleton = nullptr;

CMasterClient::CMasterClient() = default;

CMasterClient::~CMasterClient() = default;

void CMasterClient::Update(float)
{
}

bool CMasterClient::GetListFromMasterServer()
{
    return false;
}

void CMasterClient::RegisterServer(_ENetHost*)
{
}

void CMasterClient::UnregisterServer(_ENetHost*)
{
}

bool CMasterClient::IsMasterPeer(_ENetPeer*) const
{
    return false;
}
