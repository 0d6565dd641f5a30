// The minimap: the map seen from above with player dots, saved as a picture.
#pragma once

#include <OgreVector.h>

#include <OgreSingleton.h>

// Created by CGame at start-up; does nothing on the dedicated server.
class CMiniMap : public Ogre::Singleton<CMiniMap>
{
public:
    CMiniMap();
    ~CMiniMap();

    void Update(float dt);
    // Re-renders the minimap for the current grid.
    void UpdateMiniMap();
    // Writes the picture of the current map into the map cache directory.
    void SaveMiniMapImage();
    // The position on the minimap as fractions of the map's extent.
    static Ogre::Vector2 WorldToMiniMap(float x, float z);
};
