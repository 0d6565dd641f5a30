// LAN discovery.
#include "network/LANFinder.h"

// Ogre's singleton needs this one definition in a source file; it stays null until a CLANFinder is
// constructed.
template<> CLANFinder* Ogre::Singleton<CLANFinder>::msSingleton = nullptr;

CLANFinder::CLANFinder() = default;

CLANFinder::~CLANFinder() = default;

void CLANFinder::Update(float)
{
}

bool CLANFinder::SearchServers()
{
    return false;
}

void CLANFinder::StartAnswering()
{
}

void CLANFinder::StopAnswering()
{
}
