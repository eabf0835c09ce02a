#include "lib/platform/math/trig.h"

#include <cmath>
#include <cstdint>
#include <limits>

// Everything is evaluated in double precision and rounded once to float at
// the end. Double arithmetic is IEEE-exact per operation (the build forbids
// contraction into fused multiply-adds), so results are identical everywhere.

namespace {

// pi/2 split for Cody-Waite reduction: the first two parts hold 33 and 29
// significant bits, so k * part is exact for every k below 2^19.
constexpr double kPio2Hi = 0x1.921fb54400000p+0;
constexpr double kPio2Mid = 0x1.0b4611a600000p-34;
constexpr double kPio2Lo = 0x1.3198a2e037073p-69;
constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;
constexpr double kPi = 0x1.921fb54442d18p+1;
constexpr double kPio2 = 0x1.921fb54442d18p+0;
constexpr double kPio4 = 0x1.921fb54442d18p-1;
constexpr double kRoundMagic = 0x1.8p52; // adding and subtracting rounds to an integer

// Binary digits of 2/pi after the point, 32 per word, for the reduction of
// large arguments (Payne and Hanek). One leading zero word lets the window
// start before the point.
constexpr std::uint32_t kTwoOverPiBits[] = {
    0x00000000, 0xA2F9836E, 0x4E441529, 0xFC2757D1, 0xF534DDC0, 0xDB629599, 0x3C439041,
    0xFE5163AB, 0xDEBBC561, 0xB7246E3A, 0x424DD2E0, 0x06492EEA, 0x09D1921C};

// atan(j/16) for j = 0..16.
constexpr double kAtanTable[17] = {
    0x0.0p+0,
    0x1.ff55bb72cfdeap-5,
    0x1.fd5ba9aac2f6ep-4,
    0x1.7b97b4bce5b02p-3,
    0x1.f5b75f92c80ddp-3,
    0x1.362773707ebccp-2,
    0x1.6f61941e4def1p-2,
    0x1.a64eec3cc23fdp-2,
    0x1.dac670561bb4fp-2,
    0x1.0657e94db30d0p-1,
    0x1.1e00babdefeb4p-1,
    0x1.345f01cce37bbp-1,
    0x1.4978fa3269ee1p-1,
    0x1.5d58987169b18p-1,
    0x1.700a7c5784634p-1,
    0x1.819d0b7158a4dp-1,
    0x1.921fb54442d18p-1,
};

// Steps of pi/256 for sin and cos: x = k * pi/256 + r leaves |r| <= pi/512,
// where short polynomials reach double accuracy, and sin(x) = sin(k pi/256)
// cos(r) + cos(k pi/256) sin(r) takes the quadrant from the table index, with
// no branch. The first two parts of pi/256 hold 27 and 25 significant bits, so
// k * part is exact for every k below 2^26 (all |x| < 2^19).
constexpr double kStepHi = 0x1.921fb54p-7;
constexpr double kStepMid = 0x1.10b461p-37;
constexpr double kStepLo = 0x1.a62633145c06ep-65;
constexpr double kStepsPerRadian = 0x1.45f306dc9c883p+6;
constexpr unsigned kStepsPerTurn = 512;
constexpr unsigned kStepMask = kStepsPerTurn - 1;
constexpr unsigned kStepsPerQuarter = kStepsPerTurn / 4;

// sin(k pi/256) for k = 0..511, correctly rounded; cos(k pi/256) is entry
// k + 128.
constexpr double kSinTable[kStepsPerTurn] = {
    0x0.0p+0,
    0x1.921d1fcdec784p-7,
    0x1.92155f7a3667ep-6,
    0x1.2d865759455cdp-5,
    0x1.91f65f10dd814p-5,
    0x1.f656e79f820e0p-5,
    0x1.2d52092ce19f6p-4,
    0x1.5f6d00a9aa419p-4,
    0x1.917a6bc29b42cp-4,
    0x1.c3785c79ec2d5p-4,
    0x1.f564e56a9730ep-4,
    0x1.139f0cedaf577p-3,
    0x1.2c8106e8e613ap-3,
    0x1.45576b1293e5ap-3,
    0x1.5e214448b3fc6p-3,
    0x1.76dd9de50bf31p-3,
    0x1.8f8b83c69a60bp-3,
    0x1.a82a025b00451p-3,
    0x1.c0b826a7e4f63p-3,
    0x1.d934fe5454311p-3,
    0x1.f19f97b215f1bp-3,
    0x1.04fb80e37fdaep-2,
    0x1.111d262b1f677p-2,
    0x1.1d3443f4cdb3ep-2,
    0x1.294062ed59f06p-2,
    0x1.35410c2e18152p-2,
    0x1.4135c94176601p-2,
    0x1.4d1e24278e76ap-2,
    0x1.58f9a75ab1fddp-2,
    0x1.64c7ddd3f27c6p-2,
    0x1.7088530fa459fp-2,
    0x1.7c3a9311dcce7p-2,
    0x1.87de2a6aea963p-2,
    0x1.9372a63bc93d7p-2,
    0x1.9ef7943a8ed8ap-2,
    0x1.aa6c82b6d3fcap-2,
    0x1.b5d1009e15cc0p-2,
    0x1.c1249d8011ee7p-2,
    0x1.cc66e9931c45ep-2,
    0x1.d79775b86e389p-2,
    0x1.e2b5d3806f63bp-2,
    0x1.edc1952ef78d6p-2,
    0x1.f8ba4dbf89abap-2,
    0x1.01cfc874c3eb7p-1,
    0x1.073879922ffeep-1,
    0x1.0c9704d5d898fp-1,
    0x1.11eb3541b4b23p-1,
    0x1.1734d63dedb49p-1,
    0x1.1c73b39ae68c8p-1,
    0x1.21a799933eb59p-1,
    0x1.26d054cdd12dfp-1,
    0x1.2bedb25faf3eap-1,
    0x1.30ff7fce17035p-1,
    0x1.36058b10659f3p-1,
    0x1.3affa292050b9p-1,
    0x1.3fed9534556d4p-1,
    0x1.44cf325091dd6p-1,
    0x1.49a449b9b0939p-1,
    0x1.4e6cabbe3e5e9p-1,
    0x1.5328292a35596p-1,
    0x1.57d69348ceca0p-1,
    0x1.5c77bbe65018cp-1,
    0x1.610b7551d2cdfp-1,
    0x1.6591925f0783dp-1,
    0x1.6a09e667f3bcdp-1,
    0x1.6e74454eaa8afp-1,
    0x1.72d0837efff96p-1,
    0x1.771e75f037261p-1,
    0x1.7b5df226aafafp-1,
    0x1.7f8ece3571771p-1,
    0x1.83b0e0bff976ep-1,
    0x1.87c400fba2ebfp-1,
    0x1.8bc806b151741p-1,
    0x1.8fbcca3ef940dp-1,
    0x1.93a22499263fbp-1,
    0x1.9777ef4c7d742p-1,
    0x1.9b3e047f38741p-1,
    0x1.9ef43ef29af94p-1,
    0x1.a29a7a0462782p-1,
    0x1.a63091b02fae2p-1,
    0x1.a9b66290ea1a3p-1,
    0x1.ad2bc9e21d511p-1,
    0x1.b090a58150200p-1,
    0x1.b3e4d3ef55712p-1,
    0x1.b728345196e3ep-1,
    0x1.ba5aa673590d2p-1,
    0x1.bd7c0ac6f952ap-1,
    0x1.c08c426725549p-1,
    0x1.c38b2f180bdb1p-1,
    0x1.c678b3488739bp-1,
    0x1.c954b213411f5p-1,
    0x1.cc1f0f3fcfc5cp-1,
    0x1.ced7af43cc773p-1,
    0x1.d17e7743e35dcp-1,
    0x1.d4134d14dc93ap-1,
    0x1.d696173c9e68bp-1,
    0x1.d906bcf328d46p-1,
    0x1.db6526238a09bp-1,
    0x1.ddb13b6ccc23cp-1,
    0x1.dfeae622dbe2bp-1,
    0x1.e212104f686e5p-1,
    0x1.e426a4b2bc17ep-1,
    0x1.e6288ec48e112p-1,
    0x1.e817bab4cd10dp-1,
    0x1.e9f4156c62ddap-1,
    0x1.ebbd8c8df0b74p-1,
    0x1.ed740e7684963p-1,
    0x1.ef178a3e473c2p-1,
    0x1.f0a7efb9230d7p-1,
    0x1.f2252f7763adap-1,
    0x1.f38f3ac64e589p-1,
    0x1.f4e603b0b2f2dp-1,
    0x1.f6297cff75cb0p-1,
    0x1.f7599a3a12077p-1,
    0x1.f8764fa714ba9p-1,
    0x1.f97f924c9099bp-1,
    0x1.fa7557f08a517p-1,
    0x1.fb5797195d741p-1,
    0x1.fc26470e19fd3p-1,
    0x1.fce15fd6da67bp-1,
    0x1.fd88da3d12526p-1,
    0x1.fe1cafcbd5b09p-1,
    0x1.fe9cdad01883ap-1,
    0x1.ff095658e71adp-1,
    0x1.ff621e3796d7ep-1,
    0x1.ffa72effef75dp-1,
    0x1.ffd886084cd0dp-1,
    0x1.fff62169b92dbp-1,
    0x1.0000000000000p+0,
    0x1.fff62169b92dbp-1,
    0x1.ffd886084cd0dp-1,
    0x1.ffa72effef75dp-1,
    0x1.ff621e3796d7ep-1,
    0x1.ff095658e71adp-1,
    0x1.fe9cdad01883ap-1,
    0x1.fe1cafcbd5b09p-1,
    0x1.fd88da3d12526p-1,
    0x1.fce15fd6da67bp-1,
    0x1.fc26470e19fd3p-1,
    0x1.fb5797195d741p-1,
    0x1.fa7557f08a517p-1,
    0x1.f97f924c9099bp-1,
    0x1.f8764fa714ba9p-1,
    0x1.f7599a3a12077p-1,
    0x1.f6297cff75cb0p-1,
    0x1.f4e603b0b2f2dp-1,
    0x1.f38f3ac64e589p-1,
    0x1.f2252f7763adap-1,
    0x1.f0a7efb9230d7p-1,
    0x1.ef178a3e473c2p-1,
    0x1.ed740e7684963p-1,
    0x1.ebbd8c8df0b74p-1,
    0x1.e9f4156c62ddap-1,
    0x1.e817bab4cd10dp-1,
    0x1.e6288ec48e112p-1,
    0x1.e426a4b2bc17ep-1,
    0x1.e212104f686e5p-1,
    0x1.dfeae622dbe2bp-1,
    0x1.ddb13b6ccc23cp-1,
    0x1.db6526238a09bp-1,
    0x1.d906bcf328d46p-1,
    0x1.d696173c9e68bp-1,
    0x1.d4134d14dc93ap-1,
    0x1.d17e7743e35dcp-1,
    0x1.ced7af43cc773p-1,
    0x1.cc1f0f3fcfc5cp-1,
    0x1.c954b213411f5p-1,
    0x1.c678b3488739bp-1,
    0x1.c38b2f180bdb1p-1,
    0x1.c08c426725549p-1,
    0x1.bd7c0ac6f952ap-1,
    0x1.ba5aa673590d2p-1,
    0x1.b728345196e3ep-1,
    0x1.b3e4d3ef55712p-1,
    0x1.b090a58150200p-1,
    0x1.ad2bc9e21d511p-1,
    0x1.a9b66290ea1a3p-1,
    0x1.a63091b02fae2p-1,
    0x1.a29a7a0462782p-1,
    0x1.9ef43ef29af94p-1,
    0x1.9b3e047f38741p-1,
    0x1.9777ef4c7d742p-1,
    0x1.93a22499263fbp-1,
    0x1.8fbcca3ef940dp-1,
    0x1.8bc806b151741p-1,
    0x1.87c400fba2ebfp-1,
    0x1.83b0e0bff976ep-1,
    0x1.7f8ece3571771p-1,
    0x1.7b5df226aafafp-1,
    0x1.771e75f037261p-1,
    0x1.72d0837efff96p-1,
    0x1.6e74454eaa8afp-1,
    0x1.6a09e667f3bcdp-1,
    0x1.6591925f0783dp-1,
    0x1.610b7551d2cdfp-1,
    0x1.5c77bbe65018cp-1,
    0x1.57d69348ceca0p-1,
    0x1.5328292a35596p-1,
    0x1.4e6cabbe3e5e9p-1,
    0x1.49a449b9b0939p-1,
    0x1.44cf325091dd6p-1,
    0x1.3fed9534556d4p-1,
    0x1.3affa292050b9p-1,
    0x1.36058b10659f3p-1,
    0x1.30ff7fce17035p-1,
    0x1.2bedb25faf3eap-1,
    0x1.26d054cdd12dfp-1,
    0x1.21a799933eb59p-1,
    0x1.1c73b39ae68c8p-1,
    0x1.1734d63dedb49p-1,
    0x1.11eb3541b4b23p-1,
    0x1.0c9704d5d898fp-1,
    0x1.073879922ffeep-1,
    0x1.01cfc874c3eb7p-1,
    0x1.f8ba4dbf89abap-2,
    0x1.edc1952ef78d6p-2,
    0x1.e2b5d3806f63bp-2,
    0x1.d79775b86e389p-2,
    0x1.cc66e9931c45ep-2,
    0x1.c1249d8011ee7p-2,
    0x1.b5d1009e15cc0p-2,
    0x1.aa6c82b6d3fcap-2,
    0x1.9ef7943a8ed8ap-2,
    0x1.9372a63bc93d7p-2,
    0x1.87de2a6aea963p-2,
    0x1.7c3a9311dcce7p-2,
    0x1.7088530fa459fp-2,
    0x1.64c7ddd3f27c6p-2,
    0x1.58f9a75ab1fddp-2,
    0x1.4d1e24278e76ap-2,
    0x1.4135c94176601p-2,
    0x1.35410c2e18152p-2,
    0x1.294062ed59f06p-2,
    0x1.1d3443f4cdb3ep-2,
    0x1.111d262b1f677p-2,
    0x1.04fb80e37fdaep-2,
    0x1.f19f97b215f1bp-3,
    0x1.d934fe5454311p-3,
    0x1.c0b826a7e4f63p-3,
    0x1.a82a025b00451p-3,
    0x1.8f8b83c69a60bp-3,
    0x1.76dd9de50bf31p-3,
    0x1.5e214448b3fc6p-3,
    0x1.45576b1293e5ap-3,
    0x1.2c8106e8e613ap-3,
    0x1.139f0cedaf577p-3,
    0x1.f564e56a9730ep-4,
    0x1.c3785c79ec2d5p-4,
    0x1.917a6bc29b42cp-4,
    0x1.5f6d00a9aa419p-4,
    0x1.2d52092ce19f6p-4,
    0x1.f656e79f820e0p-5,
    0x1.91f65f10dd814p-5,
    0x1.2d865759455cdp-5,
    0x1.92155f7a3667ep-6,
    0x1.921d1fcdec784p-7,
    0x0.0p+0,
    -0x1.921d1fcdec784p-7,
    -0x1.92155f7a3667ep-6,
    -0x1.2d865759455cdp-5,
    -0x1.91f65f10dd814p-5,
    -0x1.f656e79f820e0p-5,
    -0x1.2d52092ce19f6p-4,
    -0x1.5f6d00a9aa419p-4,
    -0x1.917a6bc29b42cp-4,
    -0x1.c3785c79ec2d5p-4,
    -0x1.f564e56a9730ep-4,
    -0x1.139f0cedaf577p-3,
    -0x1.2c8106e8e613ap-3,
    -0x1.45576b1293e5ap-3,
    -0x1.5e214448b3fc6p-3,
    -0x1.76dd9de50bf31p-3,
    -0x1.8f8b83c69a60bp-3,
    -0x1.a82a025b00451p-3,
    -0x1.c0b826a7e4f63p-3,
    -0x1.d934fe5454311p-3,
    -0x1.f19f97b215f1bp-3,
    -0x1.04fb80e37fdaep-2,
    -0x1.111d262b1f677p-2,
    -0x1.1d3443f4cdb3ep-2,
    -0x1.294062ed59f06p-2,
    -0x1.35410c2e18152p-2,
    -0x1.4135c94176601p-2,
    -0x1.4d1e24278e76ap-2,
    -0x1.58f9a75ab1fddp-2,
    -0x1.64c7ddd3f27c6p-2,
    -0x1.7088530fa459fp-2,
    -0x1.7c3a9311dcce7p-2,
    -0x1.87de2a6aea963p-2,
    -0x1.9372a63bc93d7p-2,
    -0x1.9ef7943a8ed8ap-2,
    -0x1.aa6c82b6d3fcap-2,
    -0x1.b5d1009e15cc0p-2,
    -0x1.c1249d8011ee7p-2,
    -0x1.cc66e9931c45ep-2,
    -0x1.d79775b86e389p-2,
    -0x1.e2b5d3806f63bp-2,
    -0x1.edc1952ef78d6p-2,
    -0x1.f8ba4dbf89abap-2,
    -0x1.01cfc874c3eb7p-1,
    -0x1.073879922ffeep-1,
    -0x1.0c9704d5d898fp-1,
    -0x1.11eb3541b4b23p-1,
    -0x1.1734d63dedb49p-1,
    -0x1.1c73b39ae68c8p-1,
    -0x1.21a799933eb59p-1,
    -0x1.26d054cdd12dfp-1,
    -0x1.2bedb25faf3eap-1,
    -0x1.30ff7fce17035p-1,
    -0x1.36058b10659f3p-1,
    -0x1.3affa292050b9p-1,
    -0x1.3fed9534556d4p-1,
    -0x1.44cf325091dd6p-1,
    -0x1.49a449b9b0939p-1,
    -0x1.4e6cabbe3e5e9p-1,
    -0x1.5328292a35596p-1,
    -0x1.57d69348ceca0p-1,
    -0x1.5c77bbe65018cp-1,
    -0x1.610b7551d2cdfp-1,
    -0x1.6591925f0783dp-1,
    -0x1.6a09e667f3bcdp-1,
    -0x1.6e74454eaa8afp-1,
    -0x1.72d0837efff96p-1,
    -0x1.771e75f037261p-1,
    -0x1.7b5df226aafafp-1,
    -0x1.7f8ece3571771p-1,
    -0x1.83b0e0bff976ep-1,
    -0x1.87c400fba2ebfp-1,
    -0x1.8bc806b151741p-1,
    -0x1.8fbcca3ef940dp-1,
    -0x1.93a22499263fbp-1,
    -0x1.9777ef4c7d742p-1,
    -0x1.9b3e047f38741p-1,
    -0x1.9ef43ef29af94p-1,
    -0x1.a29a7a0462782p-1,
    -0x1.a63091b02fae2p-1,
    -0x1.a9b66290ea1a3p-1,
    -0x1.ad2bc9e21d511p-1,
    -0x1.b090a58150200p-1,
    -0x1.b3e4d3ef55712p-1,
    -0x1.b728345196e3ep-1,
    -0x1.ba5aa673590d2p-1,
    -0x1.bd7c0ac6f952ap-1,
    -0x1.c08c426725549p-1,
    -0x1.c38b2f180bdb1p-1,
    -0x1.c678b3488739bp-1,
    -0x1.c954b213411f5p-1,
    -0x1.cc1f0f3fcfc5cp-1,
    -0x1.ced7af43cc773p-1,
    -0x1.d17e7743e35dcp-1,
    -0x1.d4134d14dc93ap-1,
    -0x1.d696173c9e68bp-1,
    -0x1.d906bcf328d46p-1,
    -0x1.db6526238a09bp-1,
    -0x1.ddb13b6ccc23cp-1,
    -0x1.dfeae622dbe2bp-1,
    -0x1.e212104f686e5p-1,
    -0x1.e426a4b2bc17ep-1,
    -0x1.e6288ec48e112p-1,
    -0x1.e817bab4cd10dp-1,
    -0x1.e9f4156c62ddap-1,
    -0x1.ebbd8c8df0b74p-1,
    -0x1.ed740e7684963p-1,
    -0x1.ef178a3e473c2p-1,
    -0x1.f0a7efb9230d7p-1,
    -0x1.f2252f7763adap-1,
    -0x1.f38f3ac64e589p-1,
    -0x1.f4e603b0b2f2dp-1,
    -0x1.f6297cff75cb0p-1,
    -0x1.f7599a3a12077p-1,
    -0x1.f8764fa714ba9p-1,
    -0x1.f97f924c9099bp-1,
    -0x1.fa7557f08a517p-1,
    -0x1.fb5797195d741p-1,
    -0x1.fc26470e19fd3p-1,
    -0x1.fce15fd6da67bp-1,
    -0x1.fd88da3d12526p-1,
    -0x1.fe1cafcbd5b09p-1,
    -0x1.fe9cdad01883ap-1,
    -0x1.ff095658e71adp-1,
    -0x1.ff621e3796d7ep-1,
    -0x1.ffa72effef75dp-1,
    -0x1.ffd886084cd0dp-1,
    -0x1.fff62169b92dbp-1,
    -0x1.0000000000000p+0,
    -0x1.fff62169b92dbp-1,
    -0x1.ffd886084cd0dp-1,
    -0x1.ffa72effef75dp-1,
    -0x1.ff621e3796d7ep-1,
    -0x1.ff095658e71adp-1,
    -0x1.fe9cdad01883ap-1,
    -0x1.fe1cafcbd5b09p-1,
    -0x1.fd88da3d12526p-1,
    -0x1.fce15fd6da67bp-1,
    -0x1.fc26470e19fd3p-1,
    -0x1.fb5797195d741p-1,
    -0x1.fa7557f08a517p-1,
    -0x1.f97f924c9099bp-1,
    -0x1.f8764fa714ba9p-1,
    -0x1.f7599a3a12077p-1,
    -0x1.f6297cff75cb0p-1,
    -0x1.f4e603b0b2f2dp-1,
    -0x1.f38f3ac64e589p-1,
    -0x1.f2252f7763adap-1,
    -0x1.f0a7efb9230d7p-1,
    -0x1.ef178a3e473c2p-1,
    -0x1.ed740e7684963p-1,
    -0x1.ebbd8c8df0b74p-1,
    -0x1.e9f4156c62ddap-1,
    -0x1.e817bab4cd10dp-1,
    -0x1.e6288ec48e112p-1,
    -0x1.e426a4b2bc17ep-1,
    -0x1.e212104f686e5p-1,
    -0x1.dfeae622dbe2bp-1,
    -0x1.ddb13b6ccc23cp-1,
    -0x1.db6526238a09bp-1,
    -0x1.d906bcf328d46p-1,
    -0x1.d696173c9e68bp-1,
    -0x1.d4134d14dc93ap-1,
    -0x1.d17e7743e35dcp-1,
    -0x1.ced7af43cc773p-1,
    -0x1.cc1f0f3fcfc5cp-1,
    -0x1.c954b213411f5p-1,
    -0x1.c678b3488739bp-1,
    -0x1.c38b2f180bdb1p-1,
    -0x1.c08c426725549p-1,
    -0x1.bd7c0ac6f952ap-1,
    -0x1.ba5aa673590d2p-1,
    -0x1.b728345196e3ep-1,
    -0x1.b3e4d3ef55712p-1,
    -0x1.b090a58150200p-1,
    -0x1.ad2bc9e21d511p-1,
    -0x1.a9b66290ea1a3p-1,
    -0x1.a63091b02fae2p-1,
    -0x1.a29a7a0462782p-1,
    -0x1.9ef43ef29af94p-1,
    -0x1.9b3e047f38741p-1,
    -0x1.9777ef4c7d742p-1,
    -0x1.93a22499263fbp-1,
    -0x1.8fbcca3ef940dp-1,
    -0x1.8bc806b151741p-1,
    -0x1.87c400fba2ebfp-1,
    -0x1.83b0e0bff976ep-1,
    -0x1.7f8ece3571771p-1,
    -0x1.7b5df226aafafp-1,
    -0x1.771e75f037261p-1,
    -0x1.72d0837efff96p-1,
    -0x1.6e74454eaa8afp-1,
    -0x1.6a09e667f3bcdp-1,
    -0x1.6591925f0783dp-1,
    -0x1.610b7551d2cdfp-1,
    -0x1.5c77bbe65018cp-1,
    -0x1.57d69348ceca0p-1,
    -0x1.5328292a35596p-1,
    -0x1.4e6cabbe3e5e9p-1,
    -0x1.49a449b9b0939p-1,
    -0x1.44cf325091dd6p-1,
    -0x1.3fed9534556d4p-1,
    -0x1.3affa292050b9p-1,
    -0x1.36058b10659f3p-1,
    -0x1.30ff7fce17035p-1,
    -0x1.2bedb25faf3eap-1,
    -0x1.26d054cdd12dfp-1,
    -0x1.21a799933eb59p-1,
    -0x1.1c73b39ae68c8p-1,
    -0x1.1734d63dedb49p-1,
    -0x1.11eb3541b4b23p-1,
    -0x1.0c9704d5d898fp-1,
    -0x1.073879922ffeep-1,
    -0x1.01cfc874c3eb7p-1,
    -0x1.f8ba4dbf89abap-2,
    -0x1.edc1952ef78d6p-2,
    -0x1.e2b5d3806f63bp-2,
    -0x1.d79775b86e389p-2,
    -0x1.cc66e9931c45ep-2,
    -0x1.c1249d8011ee7p-2,
    -0x1.b5d1009e15cc0p-2,
    -0x1.aa6c82b6d3fcap-2,
    -0x1.9ef7943a8ed8ap-2,
    -0x1.9372a63bc93d7p-2,
    -0x1.87de2a6aea963p-2,
    -0x1.7c3a9311dcce7p-2,
    -0x1.7088530fa459fp-2,
    -0x1.64c7ddd3f27c6p-2,
    -0x1.58f9a75ab1fddp-2,
    -0x1.4d1e24278e76ap-2,
    -0x1.4135c94176601p-2,
    -0x1.35410c2e18152p-2,
    -0x1.294062ed59f06p-2,
    -0x1.1d3443f4cdb3ep-2,
    -0x1.111d262b1f677p-2,
    -0x1.04fb80e37fdaep-2,
    -0x1.f19f97b215f1bp-3,
    -0x1.d934fe5454311p-3,
    -0x1.c0b826a7e4f63p-3,
    -0x1.a82a025b00451p-3,
    -0x1.8f8b83c69a60bp-3,
    -0x1.76dd9de50bf31p-3,
    -0x1.5e214448b3fc6p-3,
    -0x1.45576b1293e5ap-3,
    -0x1.2c8106e8e613ap-3,
    -0x1.139f0cedaf577p-3,
    -0x1.f564e56a9730ep-4,
    -0x1.c3785c79ec2d5p-4,
    -0x1.917a6bc29b42cp-4,
    -0x1.5f6d00a9aa419p-4,
    -0x1.2d52092ce19f6p-4,
    -0x1.f656e79f820e0p-5,
    -0x1.91f65f10dd814p-5,
    -0x1.2d865759455cdp-5,
    -0x1.92155f7a3667ep-6,
    -0x1.921d1fcdec784p-7,
};

// asin(j/64) and sqrt(1 - (j/64)^2) for j = 0..45, correctly rounded.
constexpr double kAsinTable[46] = {
    0x0.0p+0,
    0x1.0002aabdde94cp-6,
    0x1.000aabde0b9c8p-5,
    0x1.8024091fdb0a9p-5,
    0x1.002abde953619p-4,
    0x1.405390240e6fdp-4,
    0x1.809092913e52ep-4,
    0x1.c0e5e80f7172dp-4,
    0x1.00abe0c129e1ep-3,
    0x1.20f530308cc20p-3,
    0x1.41510cb011423p-3,
    0x1.61c1ab9d55d30p-3,
    0x1.82494ed0e78fcp-3,
    0x1.a2ea462b4998ep-3,
    0x1.c3a6f13aae84bp-3,
    0x1.e481c0fce7134p-3,
    0x1.02be9ce0b87cdp-2,
    0x1.134dfa9805147p-2,
    0x1.23f0523c5dc2bp-2,
    0x1.34a709597aab1p-2,
    0x1.457393b90e2aap-2,
    0x1.565774cb66f02p-2,
    0x1.675441329986ep-2,
    0x1.786ba074fef93p-2,
    0x1.899f4edc962d3p-2,
    0x1.9af11f89ba61cp-2,
    0x1.ac62fec0b2a92p-2,
    0x1.bdf6f47ae6904p-2,
    0x1.cfaf27460fe9fp-2,
    0x1.e18ddf7da106bp-2,
    0x1.f3958aecddef4p-2,
    0x1.02e46075785a1p-1,
    0x1.0c152382d7366p-1,
    0x1.155e8b2a00052p-1,
    0x1.1ec230c714a96p-1,
    0x1.2841ce0862975p-1,
    0x1.31df40fbd31cdp-1,
    0x1.3b9c90c43296dp-1,
    0x1.457bf318fe517p-1,
    0x1.4f7fd2bc2fb34p-1,
    0x1.59aad71ced00fp-1,
    0x1.63ffed6d198f6p-1,
    0x1.6e825383cc40bp-1,
    0x1.7935a501afa78p-1,
    0x1.841deb5114bb4p-1,
    0x1.8f3fb14e496b4p-1,
};
constexpr double kAsinCosTable[46] = {
    0x1.0000000000000p+0, 0x1.ffefffbffdfffp-1, 0x1.ffbffbff7fec0p-1, 0x1.ff6febba4bfeap-1,
    0x1.feffbfdfebf1fp-1, 0x1.fe6f634576477p-1, 0x1.fdbeba917c3f5p-1, 0x1.fceda421efdb5p-1,
    0x1.fbfbf7ebc755fp-1, 0x1.fae987541497fp-1, 0x1.f9b61d0237250p-1, 0x1.f8617caabd6f6p-1,
    0x1.f6eb62d27730dp-1, 0x1.f553848924e81p-1, 0x1.f3998f1b1886cp-1, 0x1.f1bd27b9002c4p-1,
    0x1.efbdeb14f4edap-1, 0x1.ed9b6cf3c4663p-1, 0x1.eb5537b1434dap-1, 0x1.e8eacbb648910p-1,
    0x1.e65b9edeba38ep-1, 0x1.e3a71bcdd63dep-1, 0x1.e0cca12e97895p-1, 0x1.ddcb80ddc085bp-1,
    0x1.daa2fefaae1d8p-1, 0x1.d75250db9c792p-1, 0x1.d3d89be176072p-1, 0x1.d034f42698214p-1,
    0x1.cc665b0328622p-1, 0x1.c86bbd609a260p-1, 0x1.c443f1d4d22afp-1, 0x1.bfedb67be13b3p-1,
    0x1.bb67ae8584caap-1, 0x1.b6b05f6966b9bp-1, 0x1.b1c62db2564fep-1, 0x1.aca7594d44cbdp-1,
    0x1.a751f9447b724p-1, 0x1.a1c3f6ca01f29p-1, 0x1.9bfb076d236ebp-1, 0x1.95f4a64decda8p-1,
    0x1.8fae0c15ad38ap-1, 0x1.8924256bf4545p-1, 0x1.8253878ae2e09p-1, 0x1.7b386279d7bf3p-1,
    0x1.73ce704fb7b23p-1, 0x1.6c10e0a9e5d65p-1,
};

struct Reduced {
    double r;   // in about [-pi/4, pi/4]
    unsigned q; // quarter turns, mod 4
};

bool isFinite(float x) {
    std::uint32_t bits;
    __builtin_memcpy(&bits, &x, 4);
    return (bits & 0x7F800000u) != 0x7F800000u;
}

// x = q * pi/2 + r for |x| >= 2^19: the integer and fractional quarter turns of
// |x| * 2/pi from a 96-bit window of 2/pi. The window starts two bits above
// the units of the product (higher bits only add multiples of four quarter
// turns) and the bits it leaves out change the product by less than 2^-70.
Reduced reduceLarge(float x) {
    std::uint32_t bits;
    __builtin_memcpy(&bits, &x, 4);
    const bool negative = (bits >> 31) != 0;
    const int e = static_cast<int>((bits >> 23) & 0xFF) - 150; // |x| = m * 2^e
    const std::uint64_t m = (bits & 0x7FFFFF) | 0x800000;

    const int q = e - 1 + 31; // bit index of the window start in kTwoOverPiBits
    const int w = q / 32;
    const int off = q % 32;
    using u128 = unsigned __int128;
    u128 hi = (u128(kTwoOverPiBits[w]) << 96) | (u128(kTwoOverPiBits[w + 1]) << 64) |
              (u128(kTwoOverPiBits[w + 2]) << 32) | u128(kTwoOverPiBits[w + 3]);
    if (off != 0) {
        hi = (hi << off) | (kTwoOverPiBits[w + 4] >> (32 - off));
    }
    const u128 window = hi >> 32; // 96 bits
    const u128 p = window * m;    // |x| * 2/pi = p * 2^-94 (mod 4)

    unsigned quarter = static_cast<unsigned>(p >> 94) & 3;
    __int128 frac = static_cast<__int128>(p & ((u128(1) << 94) - 1));
    if (frac >= (__int128(1) << 93)) { // past the half: round to the next quarter
        frac -= __int128(1) << 94;
        quarter = (quarter + 1) & 3;
    }
    double r = static_cast<double>(frac) * 0x1p-94 * kPio2;
    if (negative) {
        r = -r;
        quarter = (0u - quarter) & 3;
    }
    return {r, quarter};
}

Reduced reduce(float x) {
    const double xd = x;
    const double ax = xd < 0 ? -xd : xd;
    if (ax <= kPio4) {
        return {xd, 0};
    }
    if (ax < 0x1p19) {
        const double k = (xd * kTwoOverPi + kRoundMagic) - kRoundMagic;
        const double r = ((xd - k * kPio2Hi) - k * kPio2Mid) - k * kPio2Lo;
        return {r, static_cast<unsigned>(static_cast<std::int64_t>(k)) & 3};
    }
    return reduceLarge(x);
}

// Taylor polynomials on [-pi/4, pi/4]; the first omitted terms are below
// 2^-45 of the result, far under a float's half unit.
double sinPoly(double r) {
    if (r == 0) {
        return r; // keeps the sign of zero
    }
    const double r2 = r * r;
    const double p =
        -1.0 / 6 +
        r2 * (1.0 / 120 +
              r2 * (-1.0 / 5040 +
                    r2 * (1.0 / 362880 + r2 * (-1.0 / 39916800 + r2 * (1.0 / 6227020800.0)))));
    return r + r * r2 * p;
}

double cosPoly(double r) {
    const double r2 = r * r;
    const double p =
        -1.0 / 2 +
        r2 * (1.0 / 24 +
              r2 * (-1.0 / 720 + r2 * (1.0 / 40320 + r2 * (-1.0 / 3628800 +
                                                           r2 * (1.0 / 479001600.0 +
                                                                 r2 * (-1.0 / 87178291200.0))))));
    return 1.0 + r2 * p;
}

// x = k * pi/256 + r, k taken mod 512.
struct Steps {
    double r;   // in about [-pi/512, pi/512]
    unsigned k; // steps of pi/256, mod 512
};

Steps reduceSteps(double a, unsigned base) {
    const double k = (a * kStepsPerRadian + kRoundMagic) - kRoundMagic;
    const double r = ((a - k * kStepHi) - k * kStepMid) - k * kStepLo;
    return {r, (base + static_cast<unsigned>(static_cast<std::int64_t>(k))) & kStepMask};
}

// |x| in [2^-12, 2^19), where reduceSteps alone reduces x; one compare on the
// bits also sends infinities and NaN to the rare path.
bool isCommon(float x) {
    std::uint32_t bits;
    __builtin_memcpy(&bits, &x, 4);
    return (bits & 0x7FFFFFFF) - 0x39800000u < 0x49000000u - 0x39800000u;
}

// Any finite x.
Steps reduceAny(float x) {
    if (std::fabs(x) < 0x1p19f) {
        return reduceSteps(x, 0);
    }
    const Reduced big = reduceLarge(x);
    return reduceSteps(big.r, big.q * kStepsPerQuarter);
}

// Taylor polynomials for |r| <= pi/512: the first omitted terms are below
// 2^-53 of the result.
double sinSmall(double r) {
    const double r2 = r * r;
    return r + r * r2 * (-1.0 / 6 + r2 * (1.0 / 120));
}

double cosSmall(double r) {
    const double r2 = r * r;
    return 1.0 + r2 * (-1.0 / 2 + r2 * (1.0 / 24));
}

double sinOf(const Steps& a) {
    return kSinTable[a.k] * cosSmall(a.r) +
           kSinTable[(a.k + kStepsPerQuarter) & kStepMask] * sinSmall(a.r);
}

double cosOf(const Steps& a) {
    return kSinTable[(a.k + kStepsPerQuarter) & kStepMask] * cosSmall(a.r) -
           kSinTable[a.k] * sinSmall(a.r);
}

// Below this sin x rounds to x (x^2/6 is under a quarter unit); returning x
// also keeps the sign of zero, which the table sum would lose.
constexpr float kSinIsX = 0x1p-12f;

// asin(u) for u in [0, 0.7072] given v = sqrt(1 - u^2): asin(u) = asin(c) +
// asin(u sqrt(1 - c^2) - c v) with c the nearest 64th, which leaves an argument
// below 0.0112 for the series (its first omitted term is under 2^-56).
double asinCore(double u, double v) {
    const int j = static_cast<int>(u * 64 + 0.5);
    const double d = u * kAsinCosTable[j] - (j * (1.0 / 64)) * v;
    const double d2 = d * d;
    return kAsinTable[j] + (d + d * d2 * (1.0 / 6 + d2 * (3.0 / 40 + d2 * (5.0 / 112))));
}

// Above this |x| the arc functions work from sqrt(1 - x^2), which is then below
// 0.7072, so asinCore's table always covers its argument.
constexpr double kAsinSplit = 0.70703125;

// atan of t in [0, 1]: atan(t) = atan(c) + atan((t - c) / (1 + t c)) with c the
// nearest sixteenth, which leaves an argument of at most 1/32 for the series.
double atanUnit(double t) {
    const int j = static_cast<int>(t * 16 + 0.5);
    const double c = j * (1.0 / 16);
    const double u = (t - c) / (1 + t * c);
    const double u2 = u * u;
    const double s =
        u - u * u2 * (1.0 / 3 - u2 * (1.0 / 5 - u2 * (1.0 / 7 - u2 * (1.0 / 9 - u2 * (1.0 / 11)))));
    return kAtanTable[j] + s;
}

// atan2 of finite or infinite, non-NaN doubles.
double atan2d(double y, double x) {
    const double ax = std::fabs(x);
    const double ay = std::fabs(y);
    double a;
    if (ax == 0 && ay == 0) {
        a = 0;
    } else if (std::isinf(ax) && std::isinf(ay)) {
        a = kPio4;
    } else if (ay <= ax) {
        a = atanUnit(ay / ax);
    } else {
        a = kPio2 - atanUnit(ax / ay);
    }
    if (std::signbit(x)) {
        a = kPi - a;
    }
    return std::signbit(y) ? -a : a;
}

} // namespace

float MATH_sin(float x) {
    if (isCommon(x)) {
        return static_cast<float>(sinOf(reduceSteps(x, 0)));
    }
    if (!isFinite(x)) {
        return x - x;
    }
    if (std::fabs(x) < kSinIsX) {
        return x;
    }
    return static_cast<float>(sinOf(reduceAny(x)));
}

float MATH_cos(float x) {
    if (isCommon(x)) {
        return static_cast<float>(cosOf(reduceSteps(x, 0)));
    }
    if (!isFinite(x)) {
        return x - x;
    }
    return static_cast<float>(cosOf(reduceAny(x)));
}

float MATH_tan(float x) {
    if (!isFinite(x)) {
        return x - x;
    }
    const Reduced a = reduce(x);
    const double s = sinPoly(a.r);
    const double c = cosPoly(a.r);
    return static_cast<float>((a.q & 1) ? -c / s : s / c);
}

void MATH_sincos(float x, float* sine, float* cosine) {
    if (!isFinite(x)) {
        *sine = *cosine = x - x;
        return;
    }
    const Steps a = isCommon(x) ? reduceSteps(x, 0) : reduceAny(x);
    const double s = sinSmall(a.r);
    const double c = cosSmall(a.r);
    const double ts = kSinTable[a.k];
    const double tc = kSinTable[(a.k + kStepsPerQuarter) & kStepMask];
    *sine = std::fabs(x) < kSinIsX ? x : static_cast<float>(ts * c + tc * s);
    *cosine = static_cast<float>(tc * c - ts * s);
}

float MATH_atan2(float y, float x) {
    std::uint32_t xb, yb;
    __builtin_memcpy(&xb, &x, 4);
    __builtin_memcpy(&yb, &y, 4);
    const std::uint32_t xm = xb & 0x7FFFFFFF, ym = yb & 0x7FFFFFFF;
    if (xm < 0x7F800000u && ym < 0x7F800000u && (xm | ym) != 0) {
        // Both finite, not both zero: atan(n / d) with n <= d as atan(c) +
        // atan((n - c d) / (d + c n)) in one division. c = j/16 times a float
        // is exact, and so are the difference (the operands are within a
        // factor of two) and the sum (at most 40 significant bits), so the
        // quotient is rounded once. The float quotient only picks j.
        const float axf = std::fabs(x), ayf = std::fabs(y);
        const bool steep = ayf > axf;
        const float nf = steep ? axf : ayf;
        const float df = steep ? ayf : axf;
        const int j = static_cast<int>(nf / df * 16.0f + 0.5f);
        const double n = nf, d = df;
        const double c = j * (1.0 / 16);
        const double u = (n - c * d) / (d + c * n);
        const double u2 = u * u;
        double a = kAtanTable[j] +
                   (u - u * u2 *
                            (1.0 / 3 -
                             u2 * (1.0 / 5 - u2 * (1.0 / 7 - u2 * (1.0 / 9 - u2 * (1.0 / 11))))));
        if (steep) {
            a = kPio2 - a;
        }
        if (xb >> 31) {
            a = kPi - a;
        }
        return static_cast<float>((yb >> 31) ? -a : a);
    }
    if (std::isnan(x) || std::isnan(y)) {
        return x + y;
    }
    return static_cast<float>(atan2d(y, x));
}

float MATH_asin(float x) {
    if (!(x >= -1.0f && x <= 1.0f)) {
        return std::numeric_limits<float>::quiet_NaN();
    }
    const double ax = std::fabs(static_cast<double>(x));
    const double w = std::sqrt((1 - ax) * (1 + ax)); // exact product of 25-bit factors
    const double a = ax <= kAsinSplit ? asinCore(ax, w) : kPio2 - asinCore(w, ax);
    return static_cast<float>(std::copysign(a, static_cast<double>(x)));
}

float MATH_acos(float x) {
    if (!(x >= -1.0f && x <= 1.0f)) {
        return std::numeric_limits<float>::quiet_NaN();
    }
    const double xd = x;
    const double ax = std::fabs(xd);
    const double w = std::sqrt((1 - ax) * (1 + ax));
    if (ax <= kAsinSplit) {
        return static_cast<float>(kPio2 - std::copysign(asinCore(ax, w), xd));
    }
    const double a = asinCore(w, ax);
    return static_cast<float>(xd < 0 ? kPi - a : a);
}

float MATH_sqrt(float x) {
    return std::sqrt(x);
}

float MATH_length2d(float a, float b) {
    return std::sqrt(a * a + b * b);
}
