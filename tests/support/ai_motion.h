// A fixture for the movement and behaviour code: the 47 actors with their
// movement orders and state machines, the match records reset, every actor
// shown with a render record so that the motion step takes it.
#pragma once

#include <gtest/gtest.h>

class CAIObject;
struct CAIStateMachine;
struct CTactician;

class AIMotionFixture : public ::testing::Test {
protected:
    void SetUp() override { Start(); }
    void TearDown() override { Stop(); }

public:
    // The set-up and teardown, for fixtures that cannot derive from this one.
    static void Start();
    static void Stop();

protected:
    // Position (x, z), heading, facing (radians) and speed of an actor.
    static void Put(int handle, float x, float z, float heading = 0, float facing = 0,
                    float speed = 0);
    static void PutPuck(float x, float z);
    // Gives the puck to a skater (-1: loose); his team is in possession.
    static void GiveCarrier(int handle);
    static CAIObject* Actor(int handle);
    static CAIStateMachine& Machine(int handle);
    static CTactician& Order(int handle);
};
