/*
 * Slides a knocked-off net towards the end of the rink it stands in, and derives its model matrix
 * and floor outline from one position and facing. Update advances that state by a tick, while
 * Interpolate only writes the output matrix and leaves the state alone. NetOutline is a snapshot:
 * after the net moves, Build has to run again before the crossing tests are asked.
 */
#include "cmn/ai/core/nettrajectory.h"

#include "cmn/ai/rink.h"
#include "lib/platform/math/trig.h"

namespace {
// A net at speed 2 stops after 8 ticks, having slid 8 units and turned 16 degrees.
constexpr float kFriction = 0.25f;        // speed lost per tick
constexpr float kTurn = 2 * kAngleDegree; // per tick while sliding
constexpr float kMouthHeight = 192.0f;

// Local x/z pairs running from one post round the back to the other, so that the closing edge, 15
// to 0, is the mouth. The edge numbers CrossOutline returns depend on this order.
constexpr float kOutline[NetOutline::kPoints][2] = {
    {-149.302f, -6.104f}, {-159.103f, -38.757f},  {-165.0f, -72.0f},     {-158.585f, -104.218f},
    {-141.0f, -129.0f},   {-111.113f, -150.227f}, {-75.0f, -162.196f},   {-34.445f, -167.179f},
    {37.5f, -167.179f},   {75.0f, -162.196f},     {109.903f, -151.034f}, {141.0f, -129.0f},
    {157.802f, -105.58f}, {165.0f, -72.0f},       {159.578f, -39.731f},  {150.0f, -6.0f}};

// Positive or negative by the side of line a-b that p lies on, and 0 when p is on the line.
float orient(const CFVector3& a, const CFVector3& b, const CFVector3& p) {
    return (b.x - a.x) * (p.z - a.z) - (b.z - a.z) * (p.x - a.x);
}

// Strictly on different sides, each segment of the other.
bool crossesStrictly(const CFVector3& a, const CFVector3& b, const CFVector3& c,
                     const CFVector3& d) {
    return orient(a, b, c) * orient(a, b, d) < 0 && orient(c, d, a) * orient(c, d, b) < 0;
}
} // namespace

bool AIUTIL_SegmentsCross(const CFVector3& a, const CFVector3& b, const CFVector3& c,
                          const CFVector3& d) {
    // Unlike crossesStrictly, a segment that merely touches the other with its end counts, as a
    // product of 0 passes.
    return orient(a, b, c) * orient(a, b, d) <= 0 && orient(c, d, a) * orient(c, d, b) <= 0;
}

CNetTrajectory::CNetTrajectory(std::int32_t h, CTimeSource* c) : CAITrajectory(h, c) {
    classes = kClass;
    SetName("NETTRAJ");
}

CNetTrajectory::~CNetTrajectory() = default;

void CNetTrajectory::Init() {
    CAITrajectory::Init();
    SetName("NETTRAJ");
}

CFVector3 CNetTrajectory::LocalToRink(float x, float z) const {
    return LocalToRink(x, z, MATH_sin(facing.value), MATH_cos(facing.value));
}

CFVector3 CNetTrajectory::LocalToRink(float x, float z, float s, float c) const {
    // Local +x turns to (cos f, 0, -sin f), local +z to (sin f, 0, cos f).
    const float ox = position.x - 8 * s, oz = position.z - 8 * c;
    // With facing 0 the point lands at (position.x + x, position.z - 8 + z); with facing pi both
    // offsets flip, giving (position.x - x, position.z + 8 - z).
    return {ox + x * c + z * s, position.y, oz - x * s + z * c};
}

CFMatrix4 CNetTrajectory::ModelMatrixAt(const CFVector3& at, CAngle f) {
    const float s = MATH_sin(f.value), c = MATH_cos(f.value);
    // The same transform as LocalToRink, with the translation in the last four values. The two
    // must change together, or the drawn net and its outline part.
    return CFMatrix4(c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, at.x - 8 * s, at.y, at.z - 8 * c, 1);
}

CFMatrix4 CNetTrajectory::ModelMatrix() const {
    return ModelMatrixAt(position, facing);
}

void CNetTrajectory::WriteMatrix() {
    WriteMatrixAt(position, facing);
}

void CNetTrajectory::WriteMatrixAt(const CFVector3& at, CAngle f) {
    if (trajectory)
        trajectory->output = ModelMatrixAt(at, f);
}

void CNetTrajectory::Interpolate(float u) {
    if (!(active & 0xFF) || !trajectory)
        return;
    // The z test matters on the tick the net stops: its speed is already 0, but the last stretch
    // must still be blended.
    if (u == 0 || (previousPosition.z == position.z && speed == 0)) {
        WriteMatrix();
        return;
    }
    // Negative u looks back from the last tick: -0.25 gives the position a quarter of a tick ago
    // and the facing at 0.75 of the way from the previous one.
    if (u < 0) {
        if (u < -1)
            u = -1;
        const CFVector3 at(position.x + (position.x - previousPosition.x) * u,
                           position.y + (position.y - previousPosition.y) * u,
                           position.z + (position.z - previousPosition.z) * u);
        WriteMatrixAt(at, CAngle::Lerp(previousFacing, facing, u + 1));
        return;
    }
    if (u > 4)
        u = 4;
    // Sliding on as the tick's step does: away from centre ice, slowing.
    float grow = u * (speed - kFriction / 2 * u);
    // At speed 0.25 and u 4 the formula gives -1, which would draw the net sliding back towards
    // centre ice.
    if (grow < 0)
        grow = 0;
    const CFVector3 at(position.x, position.y, position.z + (position.z > 0 ? grow : -grow));
    WriteMatrixAt(at, facing + CAngle(kTurn * u));
}

void CNetTrajectory::Update() {
    const float s = speed;
    if (s == 0)
        return;
    // The mean speed over the tick, so one tick moves the net exactly as far as Interpolate
    // predicts for u = 1.
    const float d = s - kFriction / 2;
    if (s > kFriction)
        AddSpeed(-kFriction);
    else
        SetSpeed(0);
    if (position.z > 0)
        position.z += d;
    else
        position.z -= d;
    facing = facing + CAngle(kTurn);
    WriteMatrix();
}

void CNetTrajectory::ResetToGoalLine(bool secondNet) {
    const float z = AIARENA_Get().goalline - 10.0f;
    const CAngle f(secondNet ? kAnglePi : 0.0f);
    // The previous values are set too, so that Interpolate does not blend from where the net stood
    // before the reset.
    position = previousPosition = CFVector3(0, 0, secondNet ? z : -z);
    velocity = previousVelocity = CFVector3(0, 0, 0);
    facing = previousFacing = f;
    SetHeading(f);
    SetSpeed(0);
}

void NetOutline::Build(const CNetTrajectory& net) {
    const float s = MATH_sin(net.facing.value), c = MATH_cos(net.facing.value);
    CFVector3 sum(0, 0, 0);
    for (int i = 0; i < kPoints; ++i) {
        points[i] = net.LocalToRink(kOutline[i][0], kOutline[i][1], s, c);
        sum.x += points[i].x;
        sum.y += points[i].y;
        sum.z += points[i].z;
    }
    // The mean of the 16 corner points, not the centre of the outline's area.
    centre = CFVector3(sum.x / kPoints, sum.y / kPoints, sum.z / kPoints);
    mouthNormal = CFVector3(s, 0, c);
}

int NetOutline::CrossOutline(const CFVector3& a, const CFVector3& b, bool openMouth) const {
    // Leaving out the last edge lets a segment pass through the mouth. The result is the lowest
    // edge number crossed, not the crossing nearest to a.
    const int edges = openMouth ? kPoints - 1 : kPoints;
    for (int i = 0; i < edges; ++i)
        if (crossesStrictly(a, b, points[i], points[(i + 1) % kPoints]))
            return i;
    return -1;
}

bool NetOutline::PuckCrossedGoalLine(const CFVector3& from, const CFVector3& to) const {
    const CFVector3 d(to.x - from.x, to.y - from.y, to.z - from.z);
    if (d.x == 0 && d.y == 0 && d.z == 0)
        return false;
    // The normal points out of the net, so only a move against it can score; one along the goal
    // line gives 0 and is refused.
    if (d.x * mouthNormal.x + d.z * mouthNormal.z >= 0)
        return false;
    const CFVector3& p0 = points[kPoints - 1];
    const CFVector3& p1 = points[0];
    // Where the move meets the vertical plane of the mouth.
    const float nx = -(p1.z - p0.z), nz = p1.x - p0.x;
    const float den = d.x * nx + d.z * nz;
    if (den == 0)
        return false;
    // The fraction of the move at which the plane is met: 0.5 when the puck starts 4 in front and
    // ends 4 behind. Outside 0 to 1 the plane is not reached in this move.
    const float t = ((p0.x - from.x) * nx + (p0.z - from.z) * nz) / den;
    if (t < 0 || t > 1)
        return false;
    const float hx = from.x + t * d.x, hy = from.y + t * d.y, hz = from.z + t * d.z;
    const float ex = p1.x - p0.x, ez = p1.z - p0.z;
    // Runs from 0 at point 15 to 1 at point 0, so a value outside that range passes wide of a
    // post.
    const float u = ((hx - p0.x) * ex + (hz - p0.z) * ez) / (ex * ex + ez * ez);
    return u >= 0 && u <= 1 && hy >= p0.y && hy <= p0.y + kMouthHeight;
}
