#include "content/content.h"

#include "arenawrite/arenagen.h"
#include "arenawrite/arenawrite.h"
#include "arenawrite/characswrite.h"
#include "charwrite/charwrite.h"
#include "cmn/audio/audionames.h"
#include "cmn/overlays/overlayart.h"
#include "cmn/overlays/overlayfonts.h"
#include "cmn/overlays/overlaysetup.h"
#include "cmn/render_zqgl/chrfileman.h"
#include "content/aidata.h"
#include "content/cameras.h"
#include "content/json.h"
#include "content/rinkfx.h"
#include "content/songsynth.h"
#include "content/soundbanks.h"
#include "content/speechsynth.h"
#include "gamedbwrite/gamedb_writer.h"
#include "gldwrite/gldwrite.h"
#include "goalcovwrite/goalcovwrite.h"
#include "lib/geomlib/resolver.h"
#include "lib/platform/images/fontbuiltin.h"
#include "lib/platform/math/trig.h"
#include "ovartwrite/ovartwrite.h"
#include "rmwrite/rmset.h"
#include "scriptwrite/bundlewrite.h"
#include "shapewrite/shape_writer.h"
#include "sndwrite/sndwrite.h"
#include "storywrite/storywrite.h"
#include "vivwrite/archive_writer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

// The overlay packages' images (art group 4) and the localized-text archive.
constexpr const char* kOverlayImageArchive = "fe/OV_Art.viv";
constexpr const char* kLocalTextArchive = "FE/local.viv";
constexpr const char* kPausePrefsArchive = "ugi/prefs.viv";
namespace content {

namespace {

constexpr float kPi = 3.14159265358979f;

// A table error: the message names the table and its row.
struct Failure {
    std::string text;
};

[[noreturn]] void Fail(const std::string& table, const Json& at, const std::string& what) {
    throw Failure{table + ":" + std::to_string(at.line) + ": " + what};
}

// ---- small vector and quaternion maths (platform trigonometry only) ----

struct V3 {
    float x = 0, y = 0, z = 0;
};
V3 operator+(V3 a, V3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
V3 operator-(V3 a, V3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
V3 operator*(V3 a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
float Length(V3 a) {
    return MATH_sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
}

struct Q {
    float x = 0, y = 0, z = 0, w = 1;
};
Q Mul(Q a, Q b) { // Hamilton product a * b
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
            a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}
Q Conj(Q q) {
    return {-q.x, -q.y, -q.z, q.w};
}
V3 Rotate(Q q, V3 v) {
    const Q p = Mul(Mul(q, Q{v.x, v.y, v.z, 0}), Conj(q));
    return {p.x, p.y, p.z};
}
Q AxisAngle(int axis, float degrees) {
    float s = 0, c = 0;
    MATH_sincos(degrees * kPi / 360.0f, &s, &c);
    Q q{0, 0, 0, c};
    (axis == 0 ? q.x : axis == 1 ? q.y : q.z) = s;
    return q;
}

// The base orientation of the player skeleton's model space: bone x is up,
// bone y forward, bone z to the left (the root at facing 0).
const Q kBase{0.5f, 0.5f, 0.5f, 0.5f};
// The origin bone's turn against its parent: with it the facing read from the
// origin's rotation equals the turn about the up axis.
const Q kOriginTurn{0, 0, 0.70710678f, 0.70710678f};

// ---- table access ----

std::string Text(const std::string& table, const Json& row, const char* name, bool needed = true) {
    const Json* v = row.Find(name);
    if (!v) {
        if (needed)
            Fail(table, row, std::string("'") + name + "' missing");
        return {};
    }
    if (v->kind != Json::String)
        Fail(table, *v, std::string("'") + name + "' is not a text");
    return v->text;
}
double Number(const std::string& table, const Json& row, const char* name, double fallback,
              bool needed = false) {
    const Json* v = row.Find(name);
    if (!v) {
        if (needed)
            Fail(table, row, std::string("'") + name + "' missing");
        return fallback;
    }
    if (v->kind != Json::Number)
        Fail(table, *v, std::string("'") + name + "' is not a number");
    return v->number;
}
const Json& List(const std::string& table, const Json& row, const char* name) {
    static const Json empty = [] {
        Json j;
        j.kind = Json::Array;
        return j;
    }();
    const Json* v = row.Find(name);
    if (!v)
        return empty;
    if (v->kind != Json::Array)
        Fail(table, *v, std::string("'") + name + "' is not a list");
    return *v;
}
V3 Point(const std::string& table, const Json& v) {
    if (v.kind != Json::Array || v.items.size() != 3)
        Fail(table, v, "a point of three numbers expected");
    float f[3];
    for (int i = 0; i < 3; ++i) {
        if (v.items[std::size_t(i)].kind != Json::Number)
            Fail(table, v, "a point of three numbers expected");
        f[i] = float(v.items[std::size_t(i)].number);
    }
    return {f[0], f[1], f[2]};
}
int Axis(const std::string& table, const Json& at, const std::string& name) {
    if (name == "x" || name == "y" || name == "z")
        return name[0] - 'x';
    Fail(table, at, "unknown axis '" + name + "'");
}

// ---- skeletons ----

struct Bone {
    std::string name;
    int parent = -1;
    V3 at;      // model position at rest
    Q turn;     // model orientation at rest
    V3 local;   // translation in the parent's frame
    Q rotation; // rotation against the parent
    // A bone posed as if carried by another bone (the stick in the top
    // hand) while the skeleton hangs it from a centre-line parent, so that
    // mirroring the pose bone by bone mirrors it whole. Its records are
    // written against the parent from where the carrier holds it.
    int carrier = -1;
    V3 carriedLocal;
    Q carriedRotation;
};

struct Skeleton {
    std::string file, name;
    bool model = true; // the player's model space (else a body part's own frame)
    std::vector<Bone> bones;
    std::vector<std::pair<std::string, std::vector<std::string>>> lookups;

    int Find(const std::string& bone) const {
        for (std::size_t i = 0; i < bones.size(); ++i)
            if (bones[i].name == bone)
                return int(i);
        return -1;
    }
    // A model point in the frame of bone b.
    V3 ToBone(int b, V3 p) const {
        return Rotate(Conj(bones[std::size_t(b)].turn), p - bones[std::size_t(b)].at);
    }
};

// The mirror partner: "lHand" <-> "rHand", "ltUpleg" <-> "rtUpleg".
std::string MirrorName(const std::string& name) {
    if (name.size() < 2 || (name[0] != 'l' && name[0] != 'r'))
        return name;
    const std::size_t k = name[1] == 't' && name.size() > 2 ? 2 : 1;
    if (name[k] < 'A' || name[k] > 'Z')
        return name;
    std::string other = name;
    other[0] = name[0] == 'l' ? 'r' : 'l';
    return other;
}

Skeleton ReadSkeleton(const std::string& table, const Json& row) {
    Skeleton s;
    s.file = Text(table, row, "file");
    s.name = Text(table, row, "name");
    s.model = s.name == "player";
    const Json& bones = List(table, row, "bones");
    if (bones.items.empty() || bones.items.size() > std::size_t(kMaxBones))
        Fail(table, row, "a skeleton holds 1.." + std::to_string(kMaxBones) + " bones");
    for (const Json& b : bones.items) {
        Bone bone;
        bone.name = Text(table, b, "name");
        if (bone.name.empty() || bone.name.size() > 23)
            Fail(table, b, "bone name '" + bone.name + "' must have 1..23 characters");
        if (s.Find(bone.name) >= 0)
            Fail(table, b, "bone '" + bone.name + "' named twice");
        const std::string parent = Text(table, b, "parent", false);
        if (s.bones.empty()) {
            if (!parent.empty())
                Fail(table, b, "the first bone has no parent");
            bone.turn = s.model ? kBase : Q{};
            bone.rotation = bone.turn;
            s.bones.push_back(bone);
            continue;
        }
        bone.parent = s.Find(parent);
        if (bone.parent < 0)
            Fail(table, b, "bone '" + bone.name + "': unknown parent '" + parent + "'");
        const Bone& p = s.bones[std::size_t(bone.parent)];
        if (const Json* local = b.Find("local")) {
            bone.local = Point(table, *local);
            bone.turn = p.turn;
            bone.at = p.at + Rotate(p.turn, bone.local);
        } else {
            const Json* at = b.Find("at");
            if (!at)
                Fail(table, b, "bone '" + bone.name + "' has neither 'at' nor 'local'");
            bone.at = Point(table, *at);
            Q turn;
            for (const Json& t : List(table, b, "turn").items) {
                if (t.kind != Json::Array || t.items.size() != 2 ||
                    t.items[0].kind != Json::String || t.items[1].kind != Json::Number)
                    Fail(table, t, "a turn is [axis, degrees]");
                turn =
                    Mul(AxisAngle(Axis(table, t, t.items[0].text), float(t.items[1].number)), turn);
            }
            bone.turn = Mul(turn, s.model ? kBase : Q{});
            if (s.model && s.bones.size() == 1)
                bone.turn = Mul(kBase, kOriginTurn);
            bone.local = Rotate(Conj(p.turn), bone.at - p.at);
        }
        bone.rotation = Mul(Conj(p.turn), bone.turn);
        if (const Json* by = b.Find("carried_by")) {
            if (by->kind != Json::String || s.Find(by->text) < 0)
                Fail(table, *by, "bone '" + bone.name + "': carried by a bone not named before it");
            bone.carrier = s.Find(by->text);
            const Bone& c = s.bones[std::size_t(bone.carrier)];
            bone.carriedLocal = Rotate(Conj(c.turn), bone.at - c.at);
            bone.carriedRotation = Mul(Conj(c.turn), bone.turn);
        }
        s.bones.push_back(bone);
    }
    if (s.model) {
        static const char* const kFirst[3] = {"root", "origin", "hips"};
        for (int i = 0; i < 3; ++i)
            if (s.bones.size() <= std::size_t(i) || s.bones[std::size_t(i)].name != kFirst[i])
                Fail(table, row,
                     std::string("bone ") + std::to_string(i) + " must be '" + kFirst[i] + "'");
    }
    for (const Json& l : List(table, row, "lookups").items) {
        std::vector<std::string> names;
        for (const Json& n : List(table, l, "names").items) {
            if (n.kind != Json::String || s.Find(n.text) < 0)
                Fail(table, n, "looked-up bone '" + n.text + "' is not in the skeleton");
            names.push_back(n.text);
        }
        s.lookups.emplace_back(Text(table, l, "reader"), names);
    }
    return s;
}

animwrite::SkeletonSpec SkeletonSpecOf(const Skeleton& s) {
    animwrite::SkeletonSpec spec;
    spec.name = s.name;
    for (std::size_t i = 0; i < s.bones.size(); ++i) {
        const Bone& b = s.bones[i];
        animwrite::BoneSpec out;
        out.name = b.name;
        out.parent = b.parent;
        const float r[4] = {b.rotation.x, b.rotation.y, b.rotation.z, b.rotation.w};
        std::memcpy(out.rotation, r, sizeof r);
        out.translation[0] = b.local.x;
        out.translation[1] = b.local.y;
        out.translation[2] = b.local.z;
        out.mirror = s.Find(MirrorName(b.name));
        // Inverse bind: the inverse of the rest pose's model matrix
        // (points are rows: p' = p R + t). The skeleton's own frame is the
        // bone space, so the model frame of the player skeleton is its root's.
        const Q inv = Conj(b.turn);
        const V3 rows[3] = {Rotate(inv, {1, 0, 0}), Rotate(inv, {0, 1, 0}), Rotate(inv, {0, 0, 1})};
        const V3 t = Rotate(inv, b.at) * -1.0f;
        const float m[16] = {rows[0].x, rows[0].y, rows[0].z, 0,         rows[1].x, rows[1].y,
                             rows[1].z, 0,         rows[2].x, rows[2].y, rows[2].z, 0,
                             t.x,       t.y,       t.z,       1};
        std::memcpy(out.bind, m, sizeof m);
        spec.bones.push_back(out);
    }
    return spec;
}

// ---- animation banks ----

struct Swing {
    int bone;
    int axis;
    float degrees;
};

struct EventSpec {
    std::string name;
    float frame;
    float value;
};

// One recipe instance: what its records are made from.
struct Recipe {
    std::string kind; // stride, turn, stop, glide, pose
    int frames = 0;
    float speed = 0, turn = 0;
    int moveFrames = -1; // the frames that carry the speed (-1: all of them)
    std::vector<int> contacts;
    std::vector<Swing> swings;
    std::vector<EventSpec> events;
    int flags = 0;
    bool hold = false; // swings held whole on every frame (a reach pose)
    // Where the puck bone is held on every frame (model point), so a pass
    // leaves the blade on the side it travels to.
    bool puckHeld = false;
    V3 puck;

    std::string Key() const {
        std::ostringstream k;
        k.precision(9); // every float bit that can differ tells recipes apart
        k << kind << '/' << frames << '/' << speed << '/' << turn << '/' << flags;
        if (moveFrames >= 0)
            k << "/moves" << moveFrames;
        if (hold)
            k << "/hold";
        if (puckHeld)
            k << "/puck" << puck.x << ':' << puck.y << ':' << puck.z;
        for (int c : contacts)
            k << ",c" << c;
        for (const Swing& s : swings)
            k << ",s" << s.bone << ':' << s.axis << ':' << s.degrees;
        for (const EventSpec& e : events)
            k << ",e" << e.name << ':' << e.frame << ':' << e.value;
        return k.str();
    }
};

struct Needs {
    int minFrames = 1;
    int maxFrames = 0; // 0: no limit
    bool stops = false;
    std::string event;
    float eventValue = 0;
    std::string note;
};

struct Animation {
    int id = -1;
    std::string name; // without the "_r"
    Recipe recipe;
    Needs needs;
    bool generic = false;
};

const std::set<std::string>& GameEvents() {
    static const std::set<std::string> names = {
        "SFX",      "PLAYER",   "SKATE",      "FACEANIM",
        "FACEEXPR", "ARENA",    "AI",         "DITTY",
        "NAVI",     "OVERLAY",  "AUDMISC",    "ACTOR",
        "AMBIENCE", "SHOWBENC", "TRANSITION", "KORT_GAME_EVENT_SFX",
        "CAMERA",   "Phase"};
    return names;
}

Recipe ReadRecipe(const std::string& table, const Json& row, const Skeleton& skel) {
    Recipe r;
    r.kind = Text(table, row, "recipe");
    if (r.kind != "stride" && r.kind != "turn" && r.kind != "stop" && r.kind != "glide" &&
        r.kind != "pose")
        Fail(table, row, "unknown recipe '" + r.kind + "'");
    const double frames = Number(table, row, "frames", 0, true);
    if (frames < 2 || frames > 1000 || frames != double(int(frames)))
        Fail(table, row, "frames must be a whole number 2..1000");
    r.frames = int(frames);
    r.speed = float(Number(table, row, "speed", 0));
    r.turn = float(Number(table, row, "turn", 0));
    const double moveFrames = Number(table, row, "move_frames", -1);
    if (moveFrames != -1 &&
        (moveFrames < 0 || moveFrames > frames || moveFrames != double(int(moveFrames))))
        Fail(table, row, "'move_frames' must be a whole number 0..frames");
    r.moveFrames = int(moveFrames);
    r.flags = int(Number(table, row, "flags", 0));
    if (const Json* hold = row.Find("hold")) {
        if (hold->kind != Json::Bool)
            Fail(table, *hold, "'hold' is true or false");
        r.hold = hold->boolean;
    }
    if (const Json* puck = row.Find("puck")) {
        if (!skel.model || skel.Find("puck") < 0)
            Fail(table, *puck, "'puck' needs the player skeleton");
        r.puckHeld = true;
        r.puck = Point(table, *puck);
    }
    for (const Json& c : List(table, row, "contacts").items) {
        if (c.kind != Json::Number)
            Fail(table, c, "a contact frame is a number");
        r.contacts.push_back(int(c.number));
    }
    for (const Json& s : List(table, row, "swing").items) {
        if (s.kind != Json::Array || s.items.size() != 3 || s.items[0].kind != Json::String ||
            s.items[1].kind != Json::String || s.items[2].kind != Json::Number)
            Fail(table, s, "a swing is [bone, axis, degrees]");
        const int bone = skel.Find(s.items[0].text);
        if (bone < 0)
            Fail(table, s, "unknown bone '" + s.items[0].text + "'");
        if (skel.model && bone < 2)
            Fail(table, s, "bones 0 and 1 carry no pose (the trajectory and the root motion do)");
        r.swings.push_back({bone, Axis(table, s, s.items[1].text), float(s.items[2].number)});
    }
    for (const Json& e : List(table, row, "events").items) {
        EventSpec ev{Text(table, e, "event"), float(Number(table, e, "frame", 0, true)),
                     float(Number(table, e, "value", 0))};
        if (!GameEvents().count(ev.name))
            Fail(table, e, "unknown event '" + ev.name + "'");
        r.events.push_back(ev);
    }
    if (r.kind == "stride")
        for (std::size_t i = 0; i < r.contacts.size(); ++i)
            r.events.push_back({"SKATE", float(r.contacts[i]), float(1 + i % 2)});
    return r;
}

// Root motion of bone 1 per frame: position (x up, y and z on the ice) and the
// facing turn about the up axis, in degrees.
struct Motion {
    std::vector<V3> position;
    std::vector<float> facing;
};

Motion MotionOf(const Recipe& r) {
    Motion m;
    V3 p;
    for (int f = 0; f < r.frames; ++f) {
        const float t = float(f) / float(r.frames - 1);
        const float facing = r.turn * t;
        float speed = r.moveFrames >= 0 && f > r.moveFrames ? 0.0f : r.speed;
        if (r.kind == "stop") { // braking to rest at frame frames - 4
            speed = r.frames > 3 ? r.speed * (1.0f - float(f) / float(r.frames - 3)) : 0;
            if (speed < 0)
                speed = 0;
        }
        if (f > 0) {
            float s = 0, c = 0;
            MATH_sincos(facing * kPi / 180.0f, &s, &c);
            p = p + V3{0, c, s} * speed;
        }
        m.position.push_back(p);
        m.facing.push_back(facing);
    }
    return m;
}

// The sample shape of a swing at frame f: strides cycle once over the
// animation, other recipes rise and fall back.
float SwingAt(const Recipe& r, int f) {
    const float t = float(f) / float(r.frames - 1);
    if (r.hold)
        return 1.0f;
    if (r.kind == "stride")
        return MATH_sin(2 * kPi * float(f) / float(r.frames));
    return MATH_sin(kPi * t);
}

std::vector<Swing> PoseSwings(const Recipe& r, const Skeleton& s) {
    std::vector<Swing> swings = r.swings;
    if (r.kind == "stride" || r.kind == "turn") {
        // legs and arms opposite, about the side axis (bone z)
        for (auto [name, degrees] : std::initializer_list<std::pair<const char*, float>>{
                 {"lUpleg", 28}, {"rUpleg", -28}, {"lUparm", -14}, {"rUparm", 14}})
            if (s.Find(name) >= 0)
                swings.push_back({s.Find(name), 2, degrees});
    } else if (r.kind == "glide") {
        // a coasting crouch that breathes once over the animation
        for (auto [name, degrees] : std::initializer_list<std::pair<const char*, float>>{
                 {"loback", 6}, {"lLoleg", -8}, {"rLoleg", -8}})
            if (s.Find(name) >= 0)
                swings.push_back({s.Find(name), 2, degrees});
    } else if (r.kind == "stop") {
        for (auto [name, degrees] : std::initializer_list<std::pair<const char*, float>>{
                 {"loback", -12}, {"lUpleg", 20}, {"rUpleg", 20}})
            if (s.Find(name) >= 0)
                swings.push_back({s.Find(name), 2, degrees});
    }
    return swings;
}

// The model frame of every bone with a recipe's swings at frame f (no
// recipe: the rest pose). Root motion stays out: the coverage grid moves
// with the goalie.
void PoseAt(const Skeleton& s, const Recipe* r, int f, std::vector<V3>* at, std::vector<Q>* turn) {
    const std::vector<Swing> swings = r ? PoseSwings(*r, s) : std::vector<Swing>{};
    at->assign(s.bones.size(), V3{});
    turn->assign(s.bones.size(), Q{});
    for (std::size_t b = 0; b < s.bones.size(); ++b) {
        const Bone& bone = s.bones[b];
        if (bone.parent < 0) {
            (*at)[b] = bone.at;
            (*turn)[b] = bone.turn;
            continue;
        }
        const bool carried = bone.carrier >= 0;
        Q q = carried ? bone.carriedRotation : bone.rotation;
        for (const Swing& w : swings)
            if (w.bone == int(b))
                q = Mul(q, AxisAngle(w.axis, w.degrees * SwingAt(*r, f)));
        const std::size_t p = std::size_t(carried ? bone.carrier : bone.parent);
        (*turn)[b] = Mul((*turn)[p], q);
        (*at)[b] = (*at)[p] + Rotate((*turn)[p], carried ? bone.carriedLocal : bone.local);
    }
}

// Records of a pose: a signature record of the swung bones' rotations, the
// held puck's place, and a carried bone's rotation and place against its parent.
animwrite::RecordSpec PoseRecord(const Recipe& r, const Skeleton& s) {
    const std::vector<Swing> swings = PoseSwings(r, s);
    const int puckBone = r.puckHeld ? s.Find("puck") : -1;
    auto swung = [&](int b) {
        for (const Swing& w : swings)
            if (w.bone == b)
                return true;
        return false;
    };
    // A carried bone moves against its parent when it or a bone between
    // its carrier and its parent swings.
    auto carriedMoves = [&](int b) {
        const Bone& bone = s.bones[std::size_t(b)];
        if (bone.carrier < 0)
            return false;
        if (swung(b))
            return true;
        for (int c = bone.carrier; c >= 0 && c != bone.parent; c = s.bones[std::size_t(c)].parent)
            if (swung(c))
                return true;
        return false;
    };
    std::vector<int> bones;
    for (int b = 0; b < int(s.bones.size()); ++b)
        if (swung(b) || b == puckBone || carriedMoves(b))
            bones.push_back(b);
    std::vector<std::vector<std::uint32_t>> codes(s.bones.size());
    for (int b : bones) {
        if (swung(b) || carriedMoves(b))
            codes[std::size_t(b)].push_back(0);
        if (b == puckBone || carriedMoves(b))
            codes[std::size_t(b)].push_back(2);
    }
    std::vector<std::vector<float>> frames;
    std::vector<V3> at;
    std::vector<Q> turn;
    for (int f = 0; f < r.frames; ++f) {
        std::vector<float> row;
        for (int b : bones) {
            if (carriedMoves(b)) {
                PoseAt(s, &r, f, &at, &turn);
                const std::size_t p = std::size_t(s.bones[std::size_t(b)].parent);
                const Q q = Mul(Conj(turn[p]), turn[std::size_t(b)]);
                const V3 t = Rotate(Conj(turn[p]), at[std::size_t(b)] - at[p]);
                row.insert(row.end(), {q.x, q.y, q.z, q.w, t.x, t.y, t.z});
                continue;
            }
            if (!codes[std::size_t(b)].empty() && codes[std::size_t(b)][0] == 0) {
                Q q = s.bones[std::size_t(b)].rotation;
                for (const Swing& w : swings)
                    if (w.bone == b)
                        q = Mul(q, AxisAngle(w.axis, w.degrees * SwingAt(r, f)));
                row.insert(row.end(), {q.x, q.y, q.z, q.w});
            }
            if (b == puckBone) {
                const Bone& bone = s.bones[std::size_t(b)];
                const V3 local = s.ToBone(bone.parent, r.puck);
                row.insert(row.end(), {local.x, local.y, local.z});
            }
        }
        frames.push_back(row);
    }
    return animwrite::SignatureRecord(codes, frames);
}

// Bone 1's rotation and translation per frame.
animwrite::RecordSpec MotionRecord(const Recipe& r, const Skeleton& s) {
    const Motion m = MotionOf(r);
    std::vector<std::vector<std::uint32_t>> codes(s.bones.size());
    codes[1] = {0, 2};
    std::vector<std::vector<float>> frames;
    for (int f = 0; f < r.frames; ++f) {
        const Q q = Mul(AxisAngle(0, m.facing[std::size_t(f)]), kOriginTurn);
        const V3 p = m.position[std::size_t(f)];
        frames.push_back({q.x, q.y, q.z, q.w, p.x, p.y, p.z});
    }
    return animwrite::SignatureRecord(codes, frames);
}

animwrite::RecordSpec EventsRecord(const Recipe& r) {
    std::vector<animwrite::EventKeySpec> keys;
    for (const EventSpec& e : r.events) {
        animwrite::EventKeySpec k;
        k.event = e.name;
        k.time = e.frame;
        std::memcpy(k.payload, &e.value, 4);
        keys.push_back(k);
    }
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return a.time < b.time; });
    return animwrite::EventRecord(keys);
}

constexpr std::uint16_t kFlagsKey = 2; // "zrvflags"

// The records of a recipe appended to the bank: returns the main (group),
// motion and event record indices.
struct Triple {
    int main, motion, events;
};
Triple AddRecipe(animwrite::BankSpec* bank, const Recipe& r, const Skeleton& s, bool withMotion) {
    auto add = [&](animwrite::RecordSpec rec) {
        bank->records.push_back(std::move(rec));
        return int(bank->records.size() - 1);
    };
    const int pose = add(PoseRecord(r, s));
    const int table = add(animwrite::PropertyValuesRecord({{kFlagsKey, r.flags}}));
    Triple t;
    t.main = add(animwrite::GroupRecord({pose}, std::uint16_t(r.frames), table));
    t.motion = withMotion ? add(MotionRecord(r, s)) : -1;
    t.events = add(EventsRecord(r));
    return t;
}

void CheckNeeds(const std::string& table, const Json& row, const Animation& a) {
    const Recipe& r = a.recipe;
    const Needs& n = a.needs;
    auto miss = [&](const std::string& what) {
        Fail(table, row, "id " + std::to_string(a.id) + " '" + a.name + "': " + what);
    };
    if (r.frames < n.minFrames)
        miss(std::to_string(r.frames) + " frames, needs at least " + std::to_string(n.minFrames));
    if (n.maxFrames > 0 && r.frames > n.maxFrames)
        miss(std::to_string(r.frames) + " frames, needs at most " + std::to_string(n.maxFrames));
    for (int c : r.contacts)
        if (c < 0 || c >= r.frames)
            miss("contact frame " + std::to_string(c) + " outside the animation");
    for (const EventSpec& e : r.events)
        if (e.frame < 0 || e.frame >= float(r.frames))
            miss("event at frame outside the animation");
    if (n.stops) {
        const Motion m = MotionOf(r);
        const V3 d = m.position.back() - m.position[m.position.size() - 2];
        if (Length(d) > 0.001f)
            miss("does not come to rest");
    }
    if (!n.event.empty()) {
        bool found = false;
        for (const EventSpec& e : r.events)
            found |= e.name == n.event && e.value == n.eventValue;
        if (!found)
            miss("lacks event " + n.event + " " + std::to_string(int(n.eventValue)));
    }
}

// ---- manifest (written by hand so that its order is fixed) ----

std::string Quote(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}
std::string Num(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.9g", v);
    return buf;
}

struct Manifest {
    std::vector<std::string> files, bones, animations, templates, coverage, characters, sounds;

    std::string Text(const Tree& tree) const {
        std::string out = "{\n \"files\": [\n";
        bool first = true;
        for (const auto& [path, bytes] : tree) {
            out += std::string(first ? "" : ",\n") + "  {\"path\": " + Quote(path) +
                   ", \"size\": " + std::to_string(bytes.size()) +
                   ", \"reader\": " + Quote(ReaderOf(path)) +
                   ", \"headless\": " + (HeadlessNeeds(path) ? "true" : "false") + "}";
            first = false;
        }
        out += "\n ],\n";
        auto list = [&](const char* name, const std::vector<std::string>& rows, bool last) {
            out += std::string(" \"") + name + "\": [\n";
            for (std::size_t i = 0; i < rows.size(); ++i)
                out += "  " + rows[i] + (i + 1 < rows.size() ? ",\n" : "\n");
            out += last ? " ]\n" : " ],\n";
        };
        list("bones", bones, false);
        list("animations", animations, false);
        list("templates", templates, false);
        list("coverage", coverage, false);
        list("characters", characters, false);
        list("sounds", sounds, true);
        return out + "}\n";
    }
    // Whether a headless match needs the file: without it such a run ends
    // with status 2. The others are read only by what a headless match does
    // not start (the database manager, the render layer's first mode, the
    // loading bar, the scripts' face bindings, the overlay packages); without
    // an audio file the match plays silent, without the scripts archive no
    // scripted scene, without the in-game fonts the overlays draw with the
    // 2D layer's own, without the packages' images or the string set they
    // draw no images and read their texts as not loaded, without the camera
    // archive the presentation cameras do not run (the game camera films),
    // without the transitions' archive every replay transition fades, and
    // without a club's logo archive its transitions show no logo.
    static bool HeadlessNeeds(const std::string& path) {
        if (path.rfind("trspot_", 0) == 0)
            return false;
        static const std::set<std::string> unneeded = {"db/db.viv",
                                                       "db/tuning.viv",
                                                       "fe/loadbar.fsh",
                                                       "fe/play_an.o",
                                                       "fe/play_an.map",
                                                       "fe/CP_Art.viv",
                                                       "fe/CP_Back.fsh",
                                                       "gamedata/faceanim.map",
                                                       "gamedata/zqglrm.o",
                                                       "gamedata/scripts.viv",
                                                       kManifest,
                                                       kOverlayFontArchive,
                                                       kOverlayPackageArchive,
                                                       kOverlayImageArchive,
                                                       kLocalTextArchive,
                                                       kPausePrefsArchive,
                                                       kCameraArchive,
                                                       kTransitionArchive};
        return unneeded.count(path) == 0 && !IsPage(path) && path.rfind(kAudioFolder, 0) != 0 &&
               path.rfind(kSongFolder, 0) != 0 && path != kDittyArchive &&
               path != kSharedStreamFile && !IsSpeechAudio(path);
    }
    // The front end's pages, which only the browser reads.
    static bool IsPage(const std::string& path) {
        return path.rfind("fe/", 0) == 0 &&
               (path.ends_with(".html") || path.ends_with(".css") || path.ends_with(".js"));
    }
    // The recordings of the speech channels (the line banks and indexes lie
    // in the audio folder).
    static bool IsSpeechAudio(const std::string& path) {
        return path.size() > 4 && path.compare(path.size() - 4, 4, ".BIG") == 0 &&
               (path.rfind("PBP/", 0) == 0 || path.rfind("RINKSPCH/", 0) == 0 ||
                path.rfind("PSPEECH/", 0) == 0 || path.rfind("LOCSPCH/", 0) == 0);
    }
    static std::string ReaderOf(const std::string& path) {
        static const std::map<std::string, std::string> readers = {
            {"gamedata/skel.o", "InitZRVSkeletons"},
            {"gamedata/faceskel.o", "InitBodyPartSkeletons"},
            {"gamedata/lhandsk.o", "InitBodyPartSkeletons"},
            {"gamedata/rhandsk.o", "InitBodyPartSkeletons"},
            {"gamedata/anims.o", "LoadPlayerBanks"},
            {"gamedata/zrv.map", "LoadPlayerBanks"},
            {"gamedata/faceexpr.o", "LoadFacialExprBanks"},
            {"gamedata/faceexpr.map", "LoadFacialExprBanks"},
            {"gamedata/handanim.o", "LoadHandAnimBanks"},
            {"gamedata/handanim.map", "LoadHandAnimBanks"},
            {"gamedata/faceanim.map", "scripts archive face bindings"},
            {"gamedata/scripts.viv", "DIR_Init2"},
            {kCameraArchive, "TasmorCameraSystem"},
            {kTransitionArchive, "CM_SetCamSettings"},
            {"geomlib/geomlib.viv", "Actor_InitCollision"},
            {kOneTimersFile, "AISOLVER_Init"},
            {kPickupsFile, "AISOLVER_Init"},
            {kPickupGridFile, "AISOLVER_Init"},
            {kOneTimerGridFile, "AISOLVER_Init"},
            {kCheckRowsFile, "CCHECK_LoadData"},
            {kReactionsFile, "CCHECK_LoadData"},
            {kDekeTreeFile, "DEKETREE_Load"},
            {kCoverageFile, "GOALIE_LoadCoverageFile"},
            {"gamedata/zqglrm.o", "CRender::InitMode"},
            {"gamedata/arena.viv", "ArenaFileLoader::Load"},
            {"gamedata/players.viv", "PlayerFileManager::Load"},
            {"gamedata/face2004.viv", "FaceManager::Load"},
            {"gamedata/jerseys.viv", "PlayerUniformManager::Load"},
            {"gamedata/masks.viv", "UNIFORM_LoadGoalieMasks"},
            {"gamedata/actor.viv", "ActorsFileManager::Load"},
            {"gamedata/NIScrowd.o", "NISCrowdFileManager::Load"},
            {"gamedata/characs.viv", "HockeyRenderScene::LoadModels"},
            {"fe/loadbar.fsh", "CLoadBarTextures"},
            {"fe/play_an.o", "FEACTOR_Load"},
            {"fe/play_an.map", "FEACTOR_Load"},
            {"fe/CP_Art.viv", "FEPlayerManager::Create"},
            {"fe/CP_Back.fsh", "PREVIEW_Start"},
            {kOverlayArtArchive, "OVERLAYART_Load"},
            {kPausePrefsArchive, "PAUSEPREFS_Load"},
            {kOverlayArtBigFile, "OVERLAYART_Load"},
            {kOverlayFontArchive, "RENDERFONT_LoadSet"},
            {kOverlayPackageArchive, ""},
            {"db/db.viv", "dbManager"},
            {"db/tuning.viv", "dbManager"}};
        if (IsPage(path))
            return "CFrontEndHost";
        if (path.rfind(kSongFolder, 0) == 0)
            return "AUDIO_RotateSongs";
        if (path == kDittyArchive)
            return "AUDIO_PlayMusicCue";
        if (path.find("DITTIES.") != std::string::npos)
            return "DITTY_Init";
        if (IsSpeechAudio(path))
            return "PBP_OnPlay";
        if (path.find(".EVT") != std::string::npos || path.find(".IDX") != std::string::npos)
            return "PBP_LoadSpeechBanks";
        if (path == kSharedStreamFile)
            return "STREAMER_service";
        if (path.rfind(kAudioFolder, 0) == 0)
            return path.find(".FX") != std::string::npos ? "AUDIO_StartupGame"
                                                         : "AUDIO_InitManager";
        const auto it = readers.find(path);
        return it == readers.end() ? "" : it->second;
    }
};

// ---- the steps ----

Json Parse(const std::string& table, const std::string& text) {
    Json j;
    std::string error;
    if (!ParseJson(text, &j, &error))
        throw Failure{table + ":" + error};
    if (j.kind != Json::Object)
        throw Failure{table + ": an object expected"};
    return j;
}

std::vector<Skeleton> BuildSkeletons(const Json& j, Tree* tree, Manifest* manifest) {
    const std::string table = "skeletons.json";
    std::vector<Skeleton> out;
    for (const Json& row : List(table, j, "skeletons").items) {
        Skeleton s = ReadSkeleton(table, row);
        for (const Skeleton& other : out)
            if (other.file == s.file || other.name == s.name)
                Fail(table, row, "skeleton '" + s.name + "' made twice");
        (*tree)[s.file] = animwrite::WriteSkeleton(SkeletonSpecOf(s));
        for (const auto& [reader, names] : s.lookups)
            for (const std::string& n : names)
                manifest->bones.push_back("{\"file\": " + Quote(s.file) + ", \"bone\": " +
                                          Quote(n) + ", \"index\": " + std::to_string(s.Find(n)) +
                                          ", \"reader\": " + Quote(reader) + "}");
        out.push_back(std::move(s));
    }
    return out;
}

const Skeleton& Named(const std::vector<Skeleton>& all, const std::string& table, const Json& at,
                      const std::string& name) {
    for (const Skeleton& s : all)
        if (s.name == name)
            return s;
    Fail(table, at, "unknown skeleton '" + name + "'");
}

std::vector<Animation> BuildPlayerBank(const Json& j, const Skeleton& skel, Tree* tree,
                                       Manifest* manifest) {
    const std::string table = "anims.json";
    std::vector<Animation> anims(kPlayerAnimations);
    std::set<std::string> names;
    for (const Json& row : List(table, j, "animations").items) {
        const double id = Number(table, row, "id", -1, true);
        if (id < 0 || id >= kPlayerAnimations || id != double(int(id)))
            Fail(table, row,
                 "animation id " + Num(id) + " outside 0.." +
                     std::to_string(kPlayerAnimations - 1));
        Animation& a = anims[std::size_t(id)];
        if (a.id >= 0)
            Fail(table, row, "id " + Num(id) + " listed twice");
        a.id = int(id);
        a.name = Text(table, row, "name");
        if (a.name.empty() || a.name.size() > 21 || a.name.find("_r") != std::string::npos ||
            a.name.find("_t") != std::string::npos || a.name.find("_e") != std::string::npos)
            Fail(table, row, "name '" + a.name + "' must have 1..21 characters and no _r/_t/_e");
        if (a.name.size() == 7 && a.name.compare(0, 4, "anim") == 0)
            Fail(table, row, "name '" + a.name + "' is kept for the ids not listed");
        if (!names.insert(a.name).second)
            Fail(table, row, "two ids named '" + a.name + "'");
        a.recipe = ReadRecipe(table, row, skel);
        if (const Json* n = row.Find("needs")) {
            a.needs.minFrames = int(Number(table, *n, "min", 1));
            a.needs.maxFrames = int(Number(table, *n, "max", 0));
            const Json* stops = n->Find("stops");
            a.needs.stops = stops && stops->kind == Json::Bool && stops->boolean;
            a.needs.event = Text(table, *n, "event", false);
            a.needs.eventValue = float(Number(table, *n, "value", 0));
            a.needs.note = Text(table, *n, "note", false);
        }
        CheckNeeds(table, row, a);
    }
    const Json* generic = j.Find("generic");
    if (!generic)
        Fail(table, j, "'generic' missing");
    const Recipe genericRecipe = ReadRecipe(table, *generic, skel);
    for (int id = 0; id < kPlayerAnimations; ++id) {
        Animation& a = anims[std::size_t(id)];
        if (a.id >= 0)
            continue;
        a.id = id;
        char name[16];
        std::snprintf(name, sizeof name, "anim%03d", id);
        a.name = name;
        names.insert(a.name);
        a.recipe = genericRecipe;
        a.generic = true;
    }

    animwrite::BankSpec bank;
    bank.name = "player";
    bank.properties = {{"zrvflags", kFlagsKey}};
    std::map<std::string, Triple> made; // recipe key -> records
    std::vector<std::string> zrv;
    for (const Animation& a : anims) {
        const std::string key = a.recipe.Key();
        auto it = made.find(key);
        if (it == made.end())
            it = made.emplace(key, AddRecipe(&bank, a.recipe, skel, true)).first;
        const Triple& t = it->second;
        bank.animations.push_back({a.name + "_r", t.main});
        bank.animations.push_back({a.name + "_t", t.motion});
        bank.animations.push_back({a.name + "_e", t.events});
        zrv.push_back(a.name + "_r");

        std::string events;
        for (const EventSpec& e : a.recipe.events)
            events += std::string(events.empty() ? "" : ", ") + "{\"event\": " + Quote(e.name) +
                      ", \"frame\": " + Num(e.frame) + ", \"value\": " + Num(e.value) + "}";
        std::string contacts;
        for (int c : a.recipe.contacts)
            contacts += (contacts.empty() ? "" : ", ") + std::to_string(c);
        manifest->animations.push_back(
            "{\"id\": " + std::to_string(a.id) + ", \"name\": " + Quote(a.name + "_r") +
            ", \"recipe\": " + Quote(a.generic ? "generic" : a.recipe.kind) +
            ", \"frames\": " + std::to_string(a.recipe.frames) +
            ", \"speed\": " + Num(a.recipe.speed) + ", \"turn\": " + Num(a.recipe.turn) +
            ", \"contacts\": [" + contacts + "], \"events\": [" + events +
            "], \"needs\": {\"min\": " + std::to_string(a.needs.minFrames) +
            ", \"max\": " + std::to_string(a.needs.maxFrames) +
            ", \"stops\": " + (a.needs.stops ? "true" : "false") +
            ", \"event\": " + Quote(a.needs.event) + ", \"value\": " + Num(a.needs.eventValue) +
            ", \"note\": " + Quote(a.needs.note) + "}, \"reader\": \"PLAYERBANK_GetAnimVector\"}");
    }
    (*tree)["gamedata/anims.o"] = animwrite::WriteBank(bank);
    (*tree)["gamedata/zrv.map"] = animwrite::WriteNameMap(zrv);
    return anims;
}

std::vector<std::string> Names(const std::string& table, const Json& row, int count) {
    std::vector<std::string> names;
    std::set<std::string> seen;
    for (const Json& n : List(table, row, "names").items) {
        if (n.kind != Json::String || n.text.empty() || n.text.size() > 23)
            Fail(table, n, "a name has 1..23 characters");
        if (!seen.insert(n.text).second)
            Fail(table, n, "name '" + n.text + "' listed twice");
        names.push_back(n.text);
    }
    if (int(names.size()) != count)
        Fail(table, row,
             std::to_string(names.size()) + " names, the game reads " + std::to_string(count));
    return names;
}

void BuildBodyParts(const Json& j, const std::vector<Skeleton>& skeletons, Tree* tree) {
    const std::string table = "bodyparts.json";
    for (const Json& row : List(table, j, "banks").items) {
        const Skeleton& skel = Named(skeletons, table, row, Text(table, row, "skeleton"));
        const std::string file = Text(table, row, "file");
        const std::vector<std::string> names =
            Names(table, row, int(Number(table, row, "count", 0, true)));
        Json recipeRow = row;
        Json pose;
        pose.kind = Json::String;
        pose.text = "pose";
        recipeRow.members.push_back({"recipe", pose});
        const Recipe base = ReadRecipe(table, recipeRow, skel);
        animwrite::BankSpec bank;
        bank.name = std::filesystem::path(file).stem().string();
        bank.properties = {{"zrvflags", kFlagsKey}};
        for (std::size_t i = 0; i < names.size(); ++i) {
            // each entry its own pose: the swing grows with the entry
            Recipe r = base;
            for (Swing& s : r.swings)
                s.degrees *= float(i + 1) / float(names.size());
            const Triple t = AddRecipe(&bank, r, skel, false);
            bank.animations.push_back({names[i], t.main});
        }
        (*tree)[file] = animwrite::WriteBank(bank);
        (*tree)[Text(table, row, "map")] = animwrite::WriteNameMap(names);
    }
    for (const Json& row : List(table, j, "maps").items)
        (*tree)[Text(table, row, "file")] =
            animwrite::WriteNameMap(Names(table, row, int(Number(table, row, "count", 0, true))));
}

int PartId(const std::string& table, const Json& at, const std::string& name) {
    const GEOMLIB::CollisionPart* parts = GEOMLIB::CollisionParts();
    for (int i = 0; i < GEOMLIB::kPartCount; ++i)
        if (name == parts[i].name)
            return parts[i].id;
    Fail(table, at, "unknown part '" + name + "'");
}
void CheckMaterial(const std::string& table, const Json& at, const std::string& name) {
    const GEOMLIB::CMaterial* m = GEOMLIB::CollisionMaterials();
    for (int i = 0; i < GEOMLIB::kMaterialCount; ++i)
        if (name == m[i].name)
            return;
    Fail(table, at, "unknown material '" + name + "'");
}

std::array<float, 3> Arr(V3 v) {
    return {v.x, v.y, v.z};
}

// ---- goalie coverage: the goalie's shapes as points, posed and rasterised ----

// A shape's points in the model frame at rest, and the bone that carries them.
struct Sampled {
    int bone;
    std::vector<V3> points;
};

// The shapes a catching-left goalie wears (blocker right, trapper left).
const std::set<std::string> kGoalieTemplates = {"goalie-body.gld", "goalie-stick.gld",
                                                "goalie-rblocker.gld", "goalie-ltrapper.gld"};
constexpr float kSampleStep = 4.0f; // a depth step; a third of a cell

void Perpendicular(V3 d, V3* u, V3* v) {
    const V3 a = (d.x < 0 ? -d.x : d.x) < 0.9f ? V3{1, 0, 0} : V3{0, 1, 0};
    V3 x{d.y * a.z - d.z * a.y, d.z * a.x - d.x * a.z, d.x * a.y - d.y * a.x};
    x = x * (1.0f / Length(x));
    *u = x;
    *v = {d.y * x.z - d.z * x.y, d.z * x.x - d.x * x.z, d.x * x.y - d.y * x.x};
}

// Points filling a truncated cone from `from` to `to` (model space at rest).
void SampleCone(V3 from, V3 to, float r0, float r1, std::vector<V3>* out) {
    const V3 axis = to - from;
    const float length = Length(axis);
    if (length <= 0)
        return;
    const V3 d = axis * (1.0f / length);
    V3 u, v;
    Perpendicular(d, &u, &v);
    const int steps = int(length / kSampleStep) + 1;
    for (int k = 0; k <= steps; ++k) {
        const float t = length * float(k) / float(steps);
        const float r = r0 + (r1 - r0) * t / length;
        const int n = int(r / kSampleStep); // a grid centred on the axis
        for (int i = -n; i <= n; ++i)
            for (int j = -n; j <= n; ++j) {
                const float a = float(i) * kSampleStep, b = float(j) * kSampleStep;
                if (a * a + b * b <= r * r)
                    out->push_back(from + d * t + u * a + v * b);
            }
    }
}

// Points filling a box of half sizes along three axes.
void SampleBox(V3 centre, const V3 (&axes)[3], V3 half, std::vector<V3>* out) {
    for (float a = -half.x; a <= half.x; a += kSampleStep)
        for (float b = -half.y; b <= half.y; b += kSampleStep)
            for (float c = -half.z; c <= half.z; c += kSampleStep)
                out->push_back(centre + axes[0] * a + axes[1] * b + axes[2] * c);
}

void SampleBall(V3 centre, float r, std::vector<V3>* out) {
    const int n = int(r / kSampleStep);
    for (int i = -n; i <= n; ++i)
        for (int j = -n; j <= n; ++j)
            for (int k = -n; k <= n; ++k) {
                const V3 p = V3{float(i), float(j), float(k)} * kSampleStep;
                if (p.x * p.x + p.y * p.y + p.z * p.z <= r * r)
                    out->push_back(centre + p);
            }
}

// One frame on the grid: rows 12 high from 240 down, columns 12 wide from
// x = -240 (the goalie's side normal points to -x at facing 0); per cell
// whether the goalie's shapes reach it and the front-most depth there, in
// steps of 4 behind the goalie (negative in front, toward +z).
struct Silhouette {
    bool covered[20][40] = {};
    float front[20][40];
    Silhouette() {
        for (auto& row : front)
            for (float& d : row)
                d = 1e9f;
    }
};

Silhouette Rasterise(const std::vector<V3>& points) {
    Silhouette s;
    for (const V3& p : points) {
        if (!(p.y >= 0 && p.y < 240 && p.x >= -240 && p.x < 240))
            continue;
        const int row = 19 - int(p.y / 12.0f);
        const int column = int((240.0f + p.x) / 12.0f);
        s.covered[row][column] = true;
        const float depth = -p.z / 4.0f;
        if (depth < s.front[row][column])
            s.front[row][column] = depth;
    }
    return s;
}

// The largest step of the front depth (in steps of 4) within one second
// span: the puck's radius.
constexpr float kDepthStep = 3.0f;

// Step k of a save from the frames around it. The puck is timed to meet the
// save at frame k, but whole ticks put its crossing at frame k or k + 1. A
// goalie who catches right plays the same frames mirrored with mirrored gear,
// so the frames are read as posed and his spans are mirrored in the game. The
// second span (a save that stops the shot) is the run of cells reaching
// furthest from his middle that are covered with their eight neighbours in
// both frames on one surface (a puck aimed at a cell the body only grazes
// slips past it) and whose front is one surface, at the median front depth of the run; the first
// span (a save that the shot beats) is a band of three cells clear of everything the goalie reaches
// from frame k - 1 to k
// + 1 in the row and the rows beside it, in either reading (the puck is as tall as half a row), one
// cell beyond his edge in the goalie's plane, on the glove side in even rows and the blocker side
// in odd ones so that beaten shots go to both.
goalcovwrite::Step CoverageStep(const Silhouette& before, const Silhouette& at,
                                const Silhouette& after) {
    goalcovwrite::Step step;
    // The front a puck meets at a cell in the two frames.
    auto frontAt = [&](int r, int c) { return std::max(at.front[r][c], after.front[r][c]); };
    // A neighbour holds when it is covered in both frames on the same surface
    // as the cell (a limb held in front of another covers the cell, not its
    // neighbours). Rows beyond the grid (under the ice, over the bar) stop
    // nothing a puck could pass through; columns beyond it are open.
    auto firm = [&](int r, int c, float depth) {
        if (c < 0 || c > 39)
            return false;
        if (r < 0 || r > 19)
            return true;
        return at.covered[r][c] && after.covered[r][c] &&
               std::fabs(frontAt(r, c) - depth) <= kDepthStep;
    };
    for (int r = 0; r < 20; ++r) {
        bool solid[40], reach[40];
        bool any = false;
        for (int c = 0; c < 40; ++c) {
            const int m = 39 - c;
            solid[c] = at.covered[r][c] && after.covered[r][c];
            for (int dr = -1; dr <= 1; ++dr)
                for (int dc = -1; dc <= 1; ++dc)
                    solid[c] = solid[c] && firm(r + dr, c + dc, frontAt(r, c));
            reach[c] = false;
            for (const Silhouette* f : {&before, &at, &after})
                for (int n = r > 0 ? r - 1 : r; n <= r + 1 && n < 20; ++n)
                    reach[c] = reach[c] || f->covered[n][c] || f->covered[n][m];
            any = any || reach[c];
        }
        if (!any)
            continue;
        goalcovwrite::Row& row = step.rows[r];
        // The front a puck meets at each cell; a run ends where it steps by
        // more than the puck's radius (two limbs side by side, one swung
        // forward and one back), since one depth stands for the whole span.
        float front[40];
        for (int c = 0; c < 40; ++c)
            front[c] = frontAt(r, c);
        // Of the runs, the one reaching furthest from the goalie's middle (the
        // longer at a tie): a shot at his body meets it whatever is
        // scheduled, the save is for the one his body does not cover.
        int best = -1, bestLength = 0, bestReach = -1;
        for (int c = 0; c < 40;) {
            if (!solid[c]) {
                ++c;
                continue;
            }
            int e = c;
            while (e + 1 < 40 && solid[e + 1] && std::fabs(front[e + 1] - front[e]) <= kDepthStep)
                ++e;
            const int reach = std::max(std::abs(2 * c - 39), std::abs(2 * e - 39));
            if (reach > bestReach || (reach == bestReach && e - c + 1 > bestLength)) {
                best = c;
                bestLength = e - c + 1;
                bestReach = reach;
            }
            c = e + 1;
        }
        if (best >= 0) {
            std::vector<float> depths;
            for (int c = best; c < best + bestLength; ++c)
                depths.push_back(front[c]);
            std::sort(depths.begin(), depths.end());
            const float d = depths[depths.size() / 2];
            const float rounded = d < 0 ? d - 0.5f : d + 0.5f;
            row.two = true;
            row.first[1] = std::uint8_t(best);
            row.last[1] = std::uint8_t(best + bestLength - 1);
            row.depth = std::int8_t(rounded < -128 ? -128 : rounded > 127 ? 127 : int(rounded));
        }
        // The reach is symmetric: its outer edge on the row's side is the
        // band's inner side.
        if (r % 2 == 0) {
            int edge = 39;
            while (edge > 0 && !reach[edge])
                --edge;
            if (edge + 4 <= 39) {
                row.first[0] = std::uint8_t(edge + 2);
                row.last[0] = std::uint8_t(edge + 4);
            }
        } else {
            int edge = 0;
            while (edge < 39 && !reach[edge])
                ++edge;
            if (edge - 4 >= 0) {
                row.first[0] = std::uint8_t(edge - 4);
                row.last[0] = std::uint8_t(edge - 2);
            }
        }
        row.present = row.two || row.first[0] != 255;
    }
    return step;
}

// What the render layer reads at its first mode: the render-method set that
// models draw with, and the loading bar's four images, the third being the
// strip that scrolls.
void BuildRenderFiles(Tree* tree) {
    (*tree)["gamedata/zqglrm.o"] = rmwrite::BuildRenderMethodSet().Write();

    shapewrite::ShapeArchiveWriter bar;
    for (int i = 0; i < 4; ++i) {
        shapewrite::ShapeImage image;
        image.width = image.height = 16;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                // the strip: slanted bars that read as motion when scrolled
                const bool lit = i == 2 ? ((x + y) / 4) % 2 == 0 : i == 1;
                const std::uint8_t v = lit ? 0xF0 : 0x30;
                image.pixels.insert(image.pixels.end(), {v, v, v, 0xFF});
            }
        bar.add("bar" + std::to_string(i), image);
    }
    (*tree)["fe/loadbar.fsh"] = bar.build();
}

// A front-end package from its text "<stem>.json" (the archive keeps the
// packages' own file names).
// The overlay art: the texture archive (with the game-chat font) and the big
// file of logos (the main league's and the all-star teams', the fallback
// among them), buttons and the default portrait; players without a portrait
// file show that one. Then the in-game fonts, the overlay packages, their
// images and the game's string set.
void BuildOverlayArt(const std::string& packageDir, Tree* tree) {
    ovartwrite::ArtOptions art;
    art.chatFont.assign(FONT_builtindata, FONT_builtindata + FONT_BUILTINSIZE);
    (*tree)[kOverlayArtArchive] = ovartwrite::ArtArchive(art);
    ovartwrite::GameDataOptions gameData;
    for (int id = 0; id < 34; ++id)
        gameData.logoCodes.push_back(kOverlayTeamCodeTable[id]);
    (*tree)[kOverlayArtBigFile] = ovartwrite::GameDataArchive(gameData);
    (*tree)[kOverlayFontArchive] = ovartwrite::FontArchive();
    std::string error;
    if (!BuildPackageArchive(packageDir, &(*tree)[kOverlayPackageArchive], &error))
        throw Failure{error};
    (*tree)[kOverlayImageArchive] = ovartwrite::OverlayImageArchive();
    (*tree)[kLocalTextArchive] = ovartwrite::LocalTextArchive();
    (*tree)[kPausePrefsArchive] = PausePrefsArchive();
}

// The teams of the generated database, and a custom team's number.
constexpr int kContentTeams = 30;
constexpr int kCustomTeam = 100;

// The character archives: the 41 player models, the stock faces, the
// uniforms and masks, the officials and the crowd figure.
void BuildCharacters(const Skeleton& player, Tree* tree, Manifest* manifest) {
    for (int i = 0; i < kPlayerModels; ++i)
        manifest->characters.push_back(
            "{\"model\": " + Quote(kPlayerModelTable[i].name) +
            ", \"variations\": " + std::to_string(charwrite::PlayerModelVariations(i)) + "}");
    // The bodies are skinned over the player skeleton as the table has it.
    std::vector<charwrite::SkinBone> bones;
    for (const Bone& b : player.bones)
        bones.push_back({b.name, {b.at.x, b.at.y, b.at.z}});
    (*tree)["gamedata/players.viv"] = charwrite::BuildPlayersArchive({}, bones);
    (*tree)["gamedata/face2004.viv"] = charwrite::BuildFaceArchive();
    // Uniforms: home and away of every team id of the generated database
    // (the set-up generator's teams are ids 0 and 1) and of the art number
    // every custom team wears, with its logo; the masks of every art number;
    // the officials; the crowd's figure.
    std::vector<int> uniforms, arts;
    for (int team = 0; team < kContentTeams; ++team) {
        uniforms.insert(uniforms.end(), {team * 10, team * 10 + 1});
        arts.push_back(team);
    }
    uniforms.insert(uniforms.end(), {kCustomTeam * 10, kCustomTeam * 10 + 1});
    arts.push_back(kCustomTeam);
    (*tree)["gamedata/jerseys.viv"] = charwrite::BuildJerseysArchive(uniforms, {kCustomTeam});
    (*tree)["gamedata/masks.viv"] = charwrite::BuildMasksArchive(arts, {charwrite::kPlayerMask});
    (*tree)["gamedata/actor.viv"] = charwrite::BuildActorArchive(bones);
    (*tree)["gamedata/NIScrowd.o"] = charwrite::BuildCrowdFigure();
    // The player-creation preview: its animations over the player skeleton
    // and the items a page picks.
    (*tree)["fe/play_an.o"] = charwrite::BuildPreviewBank(int(bones.size()));
    (*tree)["fe/play_an.map"] = animwrite::WriteNameMap(charwrite::PreviewAnimationNames());
    (*tree)["fe/CP_Art.viv"] = charwrite::BuildCreatePlayerArt();
    (*tree)["fe/CP_Back.fsh"] = charwrite::BuildCreatePlayerBackdrop();
}

// The scripts archive: the director's bank (its 97 scripts loaded on demand
// from the bundles, and its 97 directed categories) and bundle 00000096, which the director keeps
// loaded: a scene that only moves presentation objects (scripted light 0 fading in).
void BuildScripts(Tree* tree) {
    scriptwrite::BankSpec bank;
    bank.kind = 1;
    bank.animCategories.assign(1, std::vector<scriptwrite::ScriptSpec>(97));
    // The director's 97 cue categories: each one set of three steps,
    // "LIGHTS", "REPLAY" and "LIGHTS", every one the lights scene of the kept
    // bundle (presentation only); a story shows its replay as it leaves the
    // "REPLAY" step.
    for (int c = 0; c < 97; ++c) {
        scriptwrite::DirCategorySpec cat;
        char name[16];
        std::snprintf(name, sizeof name, "cue_%02d", c);
        cat.name = name;
        scriptwrite::DirScriptSpec set;
        set.name = "lights_scene";
        for (const char* step : {"LIGHTS", "REPLAY", "LIGHTS"}) {
            cat.sequences.push_back({step, 0, {"lights_up"}});
            scriptwrite::ShotSpec shot;
            shot.index = 96;
            set.shots.push_back({{shot}});
        }
        cat.scripts.push_back(set);
        bank.dirCategories.push_back(cat);
    }
    vivwrite::ArchiveWriter archive;
    archive.add("scdata.sbk", scriptwrite::WriteBank(bank));

    scriptwrite::CommandSpec fade;
    fade.channels = 11; // position, look-at target, roll, colour, intensity
    fade.length = 60;
    fade.keyed.assign(11, false);
    fade.streams.assign(11, {});
    auto constant = [&](int channel, float value) {
        fade.keyed[channel] = true;
        fade.streams[channel] = {scriptwrite::KeySpec{0, 1, value, {}, 0}};
    };
    constant(1, 1200);
    constant(7, 100);
    constant(8, 90);
    constant(9, 70);
    fade.keyed[10] = true;
    scriptwrite::KeySpec ramp{0, 2, 0, {0, 0, 1.0f / 60, 0}, 60};
    fade.streams[10] = {ramp};
    scriptwrite::EntitySpec light;
    light.kind = 2;
    light.tracks.push_back({0, 0, {fade}});
    scriptwrite::ScriptSpec scene;
    scene.name = "lightsup";
    scene.category = "arena";
    scene.lastFrame = 60;
    scene.bundle = 96;
    scene.entities.push_back(light);
    scene.extra = {0, 0, 0, 0}; // scene flags
    scriptwrite::BundleSpec bundle;
    bundle.id = 96;
    bundle.script = scriptwrite::WriteScript(scene);
    scriptwrite::AddBundle(archive, bundle);
    (*tree)["gamedata/scripts.viv"] = archive.build();
}

// The arena's archive: every member of the nine components' tables under the
// settings a match set-up gives today (every rink kind, the other shorts 0,
// so team number 0 alone).
void BuildArena(Tree* tree) {
    arenawrite::ArenaWriter arena;
    arenawrite::AddGeneratedArena(arena, {0});
    (*tree)["gamedata/arena.viv"] = arena.Build();
    // The scene's own models, textures and indicator font, loaded with it.
    (*tree)["gamedata/characs.viv"] = arenawrite::CharacsArchive();
}

// The game's database and tuning archives, from the writer the league tests use.
void BuildDatabase(Tree* tree) {
    gamedbwrite::GameDbWriter db;
    gamedbwrite::LeagueDbSize z = gamedbwrite::LeagueInstallSize();
    // Three stock free agents a team: a fantasy draft of the 30 teams then
    // has 23 players each, 22 rounds, enough to dress every team.
    z.freeAgents = 90;
    db.leaguetables(z);
    db.tuning["playeranims.txt"] = charwrite::PreviewAnimationScript();
    db.archives(&(*tree)["db/db.viv"], &(*tree)["db/tuning.viv"]);
}

// Coverage record -> save animation (the save table's pairs); -1 where no
// save names the record, which then holds the rest pose.
constexpr int kCoverageAnimations[61] = {
    121, 215, 212, 120, 216, 211, 204, 130, 213, 195, 201, 124, 127, 135, 125, 126,
    133, 139, 128, 129, 100, 198, -1,  -1,  -1,  157, 164, 159, 155, 167, 162, 154,
    158, 161, 140, 147, 144, 141, 153, 148, 143, 145, 150, 181, 183, 182, 186, 179,
    180, 189, 191, 190, 187, 194, 188, 173, 175, 174, 169, 170, 178};

void BuildCoverage(const Skeleton& skel, const std::vector<Animation>& anims,
                   const std::vector<Sampled>& shapes, Tree* tree, Manifest* manifest) {
    std::vector<goalcovwrite::Record> records;
    std::vector<V3> at, points;
    std::vector<Q> turn;
    for (int i = 0; i < 61; ++i) {
        const int id = kCoverageAnimations[i];
        const Recipe* r = id >= 0 ? &anims[std::size_t(id)].recipe : nullptr;
        if (r && r->frames < 11)
            throw Failure{"anims.json: save " + std::to_string(id) + " has " +
                          std::to_string(r->frames) + " frames, its coverage needs 11"};
        // Frames -1..10: frame -1 is the first frame again (nothing earlier
        // is reached), frame 10 the one after the last step.
        std::vector<Silhouette> frames;
        for (int f = 0; f <= 10; ++f) {
            PoseAt(skel, r, f, &at, &turn);
            points.clear();
            for (const Sampled& s : shapes) {
                const Bone& bone = skel.bones[std::size_t(s.bone)];
                const Q q = Mul(turn[std::size_t(s.bone)], Conj(bone.turn));
                for (const V3& p : s.points)
                    points.push_back(at[std::size_t(s.bone)] + Rotate(q, p - bone.at));
            }
            frames.push_back(Rasterise(points));
        }
        goalcovwrite::Record rec;
        for (int f = 0; f < 10; ++f)
            rec.steps[f] = CoverageStep(frames[std::size_t(f > 0 ? f - 1 : 0)],
                                        frames[std::size_t(f)], frames[std::size_t(f + 1)]);
        records.push_back(rec);
        manifest->coverage.push_back("{\"record\": " + std::to_string(i) +
                                     ", \"animation\": " + std::to_string(id) + "}");
    }
    (*tree)[kCoverageFile] = goalcovwrite::Bank(records);
}

void BuildTemplates(const Json& j, const Skeleton& skel, Tree* tree, Manifest* manifest,
                    std::vector<Sampled>* goalie) {
    const std::string table = "templates.json";
    vivwrite::ArchiveWriter viv;
    std::set<std::string> files;
    for (const Json& row : List(table, j, "templates").items) {
        const std::string file = Text(table, row, "file");
        if (!files.insert(file).second)
            Fail(table, row, "template '" + file + "' made twice");
        const bool group = row.Find("group") != nullptr;
        std::vector<gldwrite::Chunk> shapes;
        std::vector<std::string> bones;
        std::string parts;
        const bool sample = !group && goalie && kGoalieTemplates.count(file);
        for (const Json& s : List(table, row, "shapes").items) {
            const std::string part = Text(table, s, "part");
            const std::string material = Text(table, s, "material");
            const int id = PartId(table, s, part);
            CheckMaterial(table, s, material);
            int bone = -1;
            if (!group) {
                const std::string name = Text(table, s, "bone");
                bone = skel.Find(name);
                if (bone < 0)
                    Fail(table, s, "unknown bone '" + name + "'");
                bones.push_back(name);
            }
            // model points into the shape's space (its bone's, or the net's own)
            auto place = [&](V3 p) { return bone < 0 ? p : skel.ToBone(bone, p); };
            gldwrite::Chunk c;
            if (const Json* cone = s.Find("cone")) {
                V3 from, to;
                if (const Json* f = cone->Find("from"))
                    from = place(Point(table, *f));
                else if (bone < 0)
                    Fail(table, *cone, "a net cone needs 'from'");
                const Json* t = cone->Find("to");
                if (!t)
                    Fail(table, *cone, "a cone needs 'to'");
                if (t->kind == Json::String) {
                    const int b = skel.Find(t->text);
                    if (b < 0 || bone < 0)
                        Fail(table, *t, "unknown bone '" + t->text + "'");
                    to = place(skel.bones[std::size_t(b)].at);
                } else {
                    to = place(Point(table, *t));
                }
                const V3 axis = to - from;
                const float length = Length(axis);
                const Json& radius = List(table, *cone, "radius");
                if (length <= 0 || radius.items.size() != 2)
                    Fail(table, *cone, "a cone needs a length and two radii");
                c = gldwrite::Cone(part, material, Arr(from), Arr(axis * (1.0f / length)), length,
                                   float(radius.items[0].number), float(radius.items[1].number));
                if (sample) { // back to the model frame at rest
                    const Bone& b = skel.bones[std::size_t(bone)];
                    Sampled out{bone, {}};
                    SampleCone(b.at + Rotate(b.turn, from), b.at + Rotate(b.turn, to),
                               float(radius.items[0].number), float(radius.items[1].number),
                               &out.points);
                    goalie->push_back(std::move(out));
                }
            } else if (const Json* box = s.Find("box")) {
                const Json* half = box->Find("half");
                if (!half)
                    Fail(table, *box, "a box needs 'half'");
                if (const Json* local = box->Find("local")) {
                    c = gldwrite::Box(part, material, Arr(Point(table, *local)),
                                      Arr(Point(table, *half)));
                    if (sample) {
                        const Bone& b = skel.bones[std::size_t(bone)];
                        const V3 axes[3] = {Rotate(b.turn, {1, 0, 0}), Rotate(b.turn, {0, 1, 0}),
                                            Rotate(b.turn, {0, 0, 1})};
                        Sampled out{bone, {}};
                        SampleBox(b.at + Rotate(b.turn, Point(table, *local)), axes,
                                  Point(table, *half), &out.points);
                        goalie->push_back(std::move(out));
                    }
                } else {
                    const Json* at = box->Find("at");
                    if (!at)
                        Fail(table, *box, "a box needs 'at' or 'local'");
                    c = gldwrite::Box(part, material, Arr(place(Point(table, *at))),
                                      Arr(Point(table, *half)));
                    if (sample) {
                        const V3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
                        Sampled out{bone, {}};
                        SampleBox(Point(table, *at), axes, Point(table, *half), &out.points);
                        goalie->push_back(std::move(out));
                    }
                    if (bone >= 0) { // the box keeps the model axes
                        const Q inv = Conj(skel.bones[std::size_t(bone)].turn);
                        for (int r = 0; r < 3; ++r) {
                            const V3 axis = Rotate(
                                inv, {r == 0 ? 1.0f : 0, r == 1 ? 1.0f : 0, r == 2 ? 1.0f : 0});
                            c.frame[std::size_t(4 * r)] = axis.x;
                            c.frame[std::size_t(4 * r + 1)] = axis.y;
                            c.frame[std::size_t(4 * r + 2)] = axis.z;
                        }
                    }
                }
            } else if (s.Find("spheres")) {
                std::vector<std::array<float, 4>> spheres;
                for (const Json& sp : List(table, s, "spheres").items) {
                    if (sp.kind != Json::Array || sp.items.size() != 4)
                        Fail(table, sp, "a sphere is [x, y, z, radius]");
                    const V3 centre = place({float(sp.items[0].number), float(sp.items[1].number),
                                             float(sp.items[2].number)});
                    spheres.push_back({centre.x, centre.y, centre.z, float(sp.items[3].number)});
                    if (sample) {
                        Sampled out{bone, {}};
                        SampleBall({float(sp.items[0].number), float(sp.items[1].number),
                                    float(sp.items[2].number)},
                                   float(sp.items[3].number), &out.points);
                        goalie->push_back(std::move(out));
                    }
                }
                c = gldwrite::Spheres(part, material, spheres);
            } else {
                Fail(table, s, "a shape is a cone, a box or spheres");
            }
            shapes.push_back(std::move(c));
            parts += std::string(parts.empty() ? "" : ", ") + "{\"part\": " + Quote(part) +
                     ", \"id\": " + std::to_string(id) +
                     ", \"bone\": " + Quote(bone < 0 ? "" : skel.bones[std::size_t(bone)].name) +
                     "}";
        }
        if (shapes.empty())
            Fail(table, row, "template '" + file + "' has no shapes");
        const gldwrite::Chunk root =
            group ? gldwrite::Group(Text(table, row, "group"), std::move(shapes))
                  : gldwrite::Skeleton(Text(table, row, "skeleton"), bones, std::move(shapes));
        viv.add(file, gldwrite::Build(root));
        manifest->templates.push_back("{\"file\": " + Quote(file) + ", \"parts\": [" + parts +
                                      "], \"reader\": \"GEOMLIB::CGeomLib::LoadShapes\"}");
    }
    (*tree)[Text(table, j, "archive")] = viv.build();
}

// Audio for a match and the front end: the interface module with every name
// the game binds and the actions of the program, the program and banks that
// play every event the game starts, the rink's reverb graphs and the ten
// synthesized songs. The manifest lists the families' signature frequencies
// and which bank serves which event.
void BuildAudioFiles(Tree* tree, Manifest* manifest) {
    sndwrite::PlnModule module;
    module.name = "KORTGAME";
    module.actions = sndc::ProgramActions();
    for (int i = 0; i < AUDIO_NAMECOUNT; ++i) {
        const std::string name(audionames_detail::kNames[i]);
        if (i < AUDIO_EVENTCOUNT)
            module.events.push_back(name);
        else
            module.params.emplace_back(name, 0);
    }
    for (const auto& [level, initial] : sndc::ProgramLevels())
        for (auto& param : module.params)
            if (param.first == level)
                param.second = initial;
    if (const std::string fault = sndc::CheckSoundEvents(sndc::SoundEvents()); !fault.empty())
        throw Failure{fault};
    const std::string folder = kAudioFolder;
    (*tree)[folder + "KORTGAME.PLN"] = sndwrite::WritePln(module);
    (*tree)[folder + "KORTGAME.A1C"] = sndwrite::WriteA1c(module.name, sndc::ProgramEntries());
    for (const char* name : {"FEBANK_P.ABK", "CORESFX.ABK", "CROWDS.ABK", "SHARED.ABK"}) {
        try {
            (*tree)[folder + name] = sndc::BankFile(name);
        } catch (const std::runtime_error& e) {
            throw Failure{e.what()};
        }
    }
    // Only the shared bank streams (the intro loops); the other banks' stream
    // files are never opened, so they are not written.
    const sndc::StreamFile shared = sndc::SharedStreams();
    (*tree)[kSharedStreamFile] = shared.bytes;
    (*tree)[folder + "RINK.FX"] = sndc::RinkFx();
    (*tree)[folder + "MONORINK.FX"] = sndc::MonoRinkFx();
    for (int n = 0; n < sndc::kSongCount; ++n)
        (*tree)[SongPath(n)] = sndc::SongFile(n);
    const sndc::DittyFiles ditties = sndc::WriteDitties();
    (*tree)[kDittyArchive] = ditties.archive;
    (*tree)[folder + "DITTIES.DAT"] = ditties.index;
    (*tree)[folder + "DITTIES.NFO"] = ditties.info;
    for (const sndc::SpeechChannelFiles& f : sndc::WriteSpeech()) {
        (*tree)[f.bank] = f.bankBytes;
        (*tree)[f.index] = f.indexBytes;
        (*tree)[f.big] = f.bigBytes;
        manifest->sounds.push_back("{\"family\": " + Quote(f.speaker) +
                                   ", \"hz\": " + std::to_string(int(f.hz)) +
                                   ", \"ms\": " + std::to_string(f.milliseconds) + "}");
    }
    for (const sndc::SoundFamily& f : sndc::SoundFamilies())
        manifest->sounds.push_back(
            "{\"family\": " + Quote(f.name) + ", \"hz\": " + std::to_string(int(f.hz)) +
            ", \"ms\": " + std::to_string(sndc::FamilyMilliseconds(f.name)) + "}");
    for (int n = 0; n < sndc::kDittyCount; ++n)
        manifest->sounds.push_back(
            "{\"family\": \"ditty\", \"tune\": " + std::to_string(n) +
            ", \"offset\": " + std::to_string(ditties.offsets[std::size_t(n)]) +
            ", \"hz\": " + std::to_string(int(sndc::DittyRoot(n))) + "}");
    for (int n = 0; n < int(shared.offsets.size()); ++n)
        manifest->sounds.push_back(
            "{\"family\": \"intro\", \"tune\": " + std::to_string(n) +
            ", \"hz\": " + std::to_string(int(sndc::IntroLoopRoot(n))) +
            ", \"offset\": " + std::to_string(shared.offsets[std::size_t(n)]) +
            ", \"ms\": " + std::to_string(sndc::kLoopFrames * 1000 / sndc::kLoopRate) + "}");
    // The audio rows of the file table that are not written, and why.
    const struct {
        const char* file;
        const char* why;
    } unwritten[] = {
        {"MENU11.ASF", "not loaded by the game"},
        {"MENU7.ASF", "not loaded by the game"},
        {"MENULOOP.AST", "not loaded by the game"},
        {"MENULOOP.ABK", "not loaded by the game"},
        {"FEBANK_P.AST", "not loaded by the game"},
        {"CAMERAAM.ABK", "not loaded by the game"},
        {"FEKORTPC.PLN", "not loaded by the game"},
        {"FEKORTPC.A1C", "not loaded by the game"},
        {"CROWDS.AST", "never opened: no candidate of CROWDS.ABK streams"},
        {"CORESFX.AST", "never opened: no candidate of CORESFX.ABK streams"},
        {"CZECH.EVT", "the local announcer speaks Swedish, Finnish and French only"},
        {"CZECH.IDX", "the local announcer speaks Swedish, Finnish and French only"},
        {"CZECH.BIG", "the local announcer speaks Swedish, Finnish and French only"},
    };
    for (const auto& u : unwritten)
        manifest->sounds.push_back("{\"unwritten\": " + Quote(u.file) +
                                   ", \"why\": " + Quote(u.why) + "}");
    for (const sndc::SoundEvent& e : sndc::SoundEvents())
        manifest->sounds.push_back(
            "{\"event\": " + Quote(e.event) + ", \"bank\": " + Quote(e.bank) +
            ", \"family\": " + Quote(e.family) + ", \"held\": " + (e.held ? "true" : "false") +
            ", \"volume\": " + Quote(e.volume) + "}");
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw Failure{path + ": cannot be read"};
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The front end's pages (HTML, style sheets and scripts), kept as files
// beside the tables and copied under fe/ as they are.
void BuildPages(const std::filesystem::path& folder, Tree* tree) {
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec))
        throw Failure{folder.string() + ": the front end's pages are missing"};
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file())
            continue;
        const std::string text = ReadFile(it->path().string());
        const std::string name = "fe/" + it->path().lexically_relative(folder).generic_string();
        (*tree)[name].assign(text.begin(), text.end());
    }
    if (ec)
        throw Failure{folder.string() + ": " + ec.message()};
}

} // namespace

// The pause pages' layout preferences: every key the reader knows, placed
// for an 800 x 600 screen (the entry list 40 in: entries 323 wide).
std::vector<std::uint8_t> PausePrefsArchive() {
    static const std::pair<const char*, const char*> kPrefs[] = {
        {"CameraMenuListX", "120"},
        {"CameraMenuListY", "160"},
        {"CameraListYINC", "32"},
        {"CameraListDistanceToOption", "260"},
        {"GoalieSecondTeamNameX", "400"},
        {"GoalieSecondTeamNameY", "330"},
        {"GoalieStatVisableRows", "6"},
        {"GoalieStatVisableCols", "5"},
        {"GoalieStatNameColWidth", "200"},
        {"GoalieStatColWidth", "80"},
        {"GoalieStatRowHeight", "26"},
        {"GoalieStatX", "60"},
        {"GoalieStatY", "150"},
        {"SummaryYINC", "24"},
        {"SummaryArrowX", "720"},
        {"SummaryNumberLinesVisable", "12"},
        {"SummaryGroupX", "60"},
        {"SummaryGroupY", "150"},
        {"TeamStatVisableRows", "10"},
        {"TeamStatVisableCols", "5"},
        {"TeamStatNameColWidth", "200"},
        {"TeamStatColWidth", "80"},
        {"TeamStatRowHeight", "26"},
        {"TeamStatX", "60"},
        {"TeamStatY", "150"},
        {"TeamCompareXSpread", "180"},
        {"TeamCompareTitleLineX", "400"},
        {"TeamCompareTitleLineY", "140"},
        {"TeamCompareGroupX", "400"},
        {"TeamCompareGroupY", "170"},
        {"TeamCompareNumberLinesVisable", "10"},
        {"TeamCompareArrowX", "720"},
        {"TeamCompareArrowUpY", "170"},
        {"TeamCompareArrowDownY", "440"},
        {"TeamSelectGroupX", "400"},
        {"TeamSelectGroupY", "120"},
        {"TeamSelectGroupLeft", "220"},
        {"TeamSelectGroupRight", "580"},
        {"TeamSelectGroupCenter", "400"},
        {"TeamSelectNavButtonX", "400"},
        {"TeamSelectNavButtonY", "470"},
        {"TeamCompareMiddleColor", "0xFFFFFFFF"},
        {"TeamCompareSideColor", "0xFFFFD400"},
        {"TeamCompareYINC", "26"},
        {"StatButtonX", "120"},
        {"StatButtonY", "160"},
        {"StatCenterListX", "400"},
        {"StatCenterListY", "160"},
        {"StatCenterListYINC", "32"},
        {"SoundMenuListX", "120"},
        {"SoundMenuListY", "160"},
        {"SoundListYINC", "32"},
        {"SoundListDistanceToOption", "260"},
        {"OptionsMenuListX", "120"},
        {"OptionsMenuListY", "160"},
        {"OptionsListYINC", "32"},
        {"OptionsListDistanceToOption", "260"},
        {"RulesAndOptionsListX", "120"},
        {"RulesAndOptionsListY", "160"},
        {"RulesAndOptionsYINC", "32"},
        {"RulesMenuListX", "120"},
        {"RulesMenuListY", "160"},
        {"RulesListYINC", "32"},
        {"RulesListDistanceToOption", "260"},
        {"MainComparisonGroupX", "300"},
        {"MainComparisonGroupY", "40"},
        {"MainComparisonGroupW", "220"},
        {"MainComparisonGroupH", "200"},
        {"MainComparisonTextYINC", "24"},
        {"MainComparisonSideColor", "0xFFFFD400"},
        {"MainComparisonMiddleColor", "0xFFFFFFFF"},
        {"MainComparisonTextCenterLine", "110"},
        {"MainComparisonTextSpread", "80"},
        {"MainButtonX", "400"},
        {"MainButtonY", "520"},
        {"MainButtonTextColor", "0xFFFFFFFF"},
        {"BackButtonTextScale", "0.8"},
        {"DoneButtonHintX", "680"},
        {"DoneButtonHintY", "540"},
        {"MainNaveListTextColor", "0xFFFFFFFF"},
        {"MainNaveListTextYINC", "32"},
        {"MainNavListW", "323"},
        {"MainNavListH", "320"},
        {"MainNavListX", "40"},
        {"MainNavListY", "40"},
        {"MainTitleTextX", "400"},
        {"MainTitleTextY", "60"},
        {"MainTitleColor", "0xFFFFFFFF"},
        {"MainModeTitleTextX", "400"},
        {"MainModeTitleTextY", "95"},
        {"MainModeTitleColor", "0xFFFFD400"},
        {"HintTextScale", "0.8"},
        {"HintTextX", "40"},
        {"HintTextY", "308"},
        {"HintTextColor", "0xFFFFFFFF"},
        {"HintTitleTextX", "40"},
        {"HintTitleTextY", "288"},
        {"HintTitleTextColor", "0xFFFFD400"},
        {"HintTextLineYINC", "18"},
        {"StatFrameX", "40"},
        {"StatFrameY", "130"},
        {"HintFrameX", "440"},
        {"HintFrameY", "410"},
        {"MainFrameX", "20"},
        {"MainFrameY", "130"},
        {"OverlayFrameX", "0"},
        {"OverlayFrameY", "0"},
    };
    std::string text = "// Pause-menu layout (written by the content tool)\n";
    for (const auto& [key, value] : kPrefs)
        text += std::string(key) + ": " + value + "\n";
    vivwrite::ArchiveWriter archive;
    archive.add("pauseprf.txt", text);
    return archive.build();
}

bool BuildAudioTree(Tree* tree, std::string* error) {
    try {
        Tree out;
        Manifest manifest;
        BuildAudioFiles(&out, &manifest);
        *tree = std::move(out);
        return true;
    } catch (const Failure& f) {
        *error = f.text;
        return false;
    }
}

bool BuildFromTexts(const std::string& skeletons, const std::string& anims,
                    const std::string& bodyparts, const std::string& templates, Tree* tree,
                    std::string* error, const std::string& packageDir) {
    try {
        Tree out;
        Manifest manifest;
        const std::vector<Skeleton> all =
            BuildSkeletons(Parse("skeletons.json", skeletons), &out, &manifest);
        const Json skelTable;
        const Skeleton& player = Named(all, "skeletons.json", skelTable, "player");
        const std::vector<Animation> bank =
            BuildPlayerBank(Parse("anims.json", anims), player, &out, &manifest);
        BuildBodyParts(Parse("bodyparts.json", bodyparts), all, &out);
        std::vector<Sampled> goalie;
        BuildTemplates(Parse("templates.json", templates), player, &out, &manifest, &goalie);
        BuildCoverage(player, bank, goalie, &out, &manifest);
        std::string aiError;
        const FramesOf framesOf = [&bank](int id) {
            return id >= 0 && id < kPlayerAnimations ? bank[std::size_t(id)].recipe.frames : 0;
        };
        if (!BuildAiData(framesOf, &out, &aiError))
            throw Failure{"anims.json: " + aiError};
        BuildDatabase(&out);
        BuildRenderFiles(&out);
        BuildOverlayArt(packageDir, &out);
        BuildArena(&out);
        BuildCharacters(player, &out, &manifest);
        BuildAudioFiles(&out, &manifest);
        BuildScripts(&out);
        out["GAMEDATA/stories.st2"] = storywrite::WriteStories(storywrite::GameStories());
        std::string camerasError;
        if (!BuildCameraArchive(std::filesystem::path(packageDir).parent_path() / "cameras",
                                &out[kCameraArchive], &camerasError))
            throw Failure{camerasError};
        out[kTransitionArchive] = BuildTransitionArchive();
        for (int team = 0; team < kContentTeams; ++team)
            out[TeamLogoName(team)] = BuildTeamLogo(team);
        out[TeamLogoName(kCustomTeam)] = BuildTeamLogo(kCustomTeam);
        BuildPages(std::filesystem::path(packageDir).parent_path() / "fe", &out);
        out[kManifest] = {};
        const std::string text = manifest.Text(out);
        out[kManifest].assign(text.begin(), text.end());
        *tree = std::move(out);
        return true;
    } catch (const Failure& f) {
        *error = f.text;
        return false;
    }
}

bool BuildTree(const std::string& dataDir, Tree* tree, std::string* error) {
    try {
        return BuildFromTexts(
            ReadFile(dataDir + "/skeletons.json"), ReadFile(dataDir + "/anims.json"),
            ReadFile(dataDir + "/bodyparts.json"), ReadFile(dataDir + "/templates.json"), tree,
            error, dataDir + "/" + kPackageFolder);
    } catch (const Failure& f) {
        *error = f.text;
        return false;
    }
}

bool WriteTree(const Tree& tree, const std::string& root, std::string* error) {
    for (const auto& [path, bytes] : tree) {
        const std::filesystem::path file = std::filesystem::path(root) / path;
        std::error_code ec;
        std::filesystem::create_directories(file.parent_path(), ec);
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!out) {
            *error = file.string() + ": cannot be written";
            return false;
        }
    }
    return true;
}

std::string SongPath(int n) {
    const std::string number = std::to_string(n + 1);
    return std::string(kSongFolder) + "MENU" + (n + 1 < 10 ? "0" : "") + number + ".ASF";
}

} // namespace content
