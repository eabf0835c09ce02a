// A written content tree as the game reads it: the memory, animation and file
// layers started on its folder with the figures' skeletons, and the player
// banks and animation parts on request; TearDown releases all of it.
#pragma once

#include "support/zqgl_fixture.h"

#include <string>

class CTimeSource;

class ContentTreeFixture : public ZqglFixture {
protected:
    // The layers up to the skeletons, reading from `root`.
    void StartOn(const std::string& root, int maxBones);
    // The player banks and `requests` animation parts on the two clocks.
    void LoadPlayerParts(int requests, CTimeSource* clockA, CTimeSource* clockB);
    void TearDown() override;
};
