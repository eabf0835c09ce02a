// The network layer up on a simulated network and a virtual clock, each
// pass running the SDK's idle work and then the layer's idle task.
#pragma once

#include "lib/net/netlib.h"
#include "lib/net/nil.h"
#include "lib/platform/memory/mem.h"
#include "support/sim_network.h"
#include "support/virtual_clock.h"

#include <gtest/gtest.h>

#include <functional>

class NilLayerFixture : public ::testing::Test {
public:
    explicit NilLayerFixture(std::uint32_t machine) {
        MEM_reset();
        EXPECT_TRUE(MEM_init());
        MEM_setuppools(0);
        NETLIB_setidlethread(false);
        net.setMachine(machine);
        NIL_Startup();
    }
    ~NilLayerFixture() override {
        NIL_Shutdown();
        NETLIB_setidlethread(true);
    }
    void Step(std::uint32_t ms = 10) {
        clock.advance_ms(ms);
        NETIDLE_call();
        NIL_ServiceOnce();
    }
    // Steps until done() or the budget of virtual milliseconds runs out.
    bool RunUntil(const std::function<bool()>& done, std::uint32_t budget = 20000) {
        for (std::uint32_t t = 0; t < budget; t += 10) {
            if (done())
                return true;
            Step();
        }
        return done();
    }

    VirtualClock clock{5000};
    SimNetwork net{11};
};
