// The graphics device the game draws through: shaped like the Direct3D 8 device it
// was written against (same numbering of formats, render states, texture-stage
// states, results), with backends that record calls (null) or draw through
// OpenGL. `GfxSystem` is the adapter-level object (formats, modes, caps, device
// creation); `GfxDevice` is the device. Results are HRESULT-style codes.
#pragma once

#include "sys/gfx_window.h"

#include <cstdint>

namespace sys {

using GfxResult = int32_t;

namespace gfx {

// Results. Failures are negative.
constexpr GfxResult OK = 0;
// The literal does not fit a signed 32-bit integer, so the cast wraps it: 0x80004005 becomes
// -2147467259. That negative sign is what a failure test relies on.
constexpr GfxResult E_FAIL = static_cast<GfxResult>(0x80004005);
constexpr GfxResult E_NOTIMPL = static_cast<GfxResult>(0x80004001);
constexpr GfxResult E_OUTOFMEMORY = static_cast<GfxResult>(0x8007000E);
// The 0x8876 codes follow the HRESULT layout: top bit for failure, then facility 0x876, then the
// code in the low 16 bits, here 0x0818 or 2072.
constexpr GfxResult ERR_WRONGTEXTUREFORMAT = static_cast<GfxResult>(0x88760818);
constexpr GfxResult ERR_UNSUPPORTEDCOLOROPERATION = static_cast<GfxResult>(0x88760819);
constexpr GfxResult ERR_TOOMANYOPERATIONS = static_cast<GfxResult>(0x8876081D);
constexpr GfxResult ERR_CONFLICTINGRENDERSTATE = static_cast<GfxResult>(0x88760827);
constexpr GfxResult ERR_OUTOFVIDEOMEMORY = static_cast<GfxResult>(0x8876017C);
constexpr GfxResult ERR_INVALIDDEVICE = static_cast<GfxResult>(0x88760865);
constexpr GfxResult ERR_NOTFOUND = static_cast<GfxResult>(0x88760866);
// In Direct3D 8 this means the device is lost and cannot be reset yet; ERR_DEVICENOTRESET means
// that Reset may now be tried.
constexpr GfxResult ERR_DEVICELOST = static_cast<GfxResult>(0x88760868);
constexpr GfxResult ERR_DEVICENOTRESET = static_cast<GfxResult>(0x88760869);
constexpr GfxResult ERR_NOTAVAILABLE = static_cast<GfxResult>(0x8876086A);
constexpr GfxResult ERR_INVALIDCALL = static_cast<GfxResult>(0x8876086C);

// The first character lands in the lowest byte, so the code reads in order in little-endian
// memory: 'D','X','T','1' gives 0x31545844. The uint8_t casts stop a negative char from spreading
// sign bits over the other three, and widening before the shift keeps `<< 24` unsigned.
constexpr uint32_t FourCC(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
           uint32_t(uint8_t(d)) << 24;
}

// Formats.
constexpr uint32_t FMT_UNKNOWN = 0;
constexpr uint32_t FMT_R8G8B8 = 20;
// Names list the channels from the highest bit down, so on a little-endian machine an A8R8G8B8
// pixel lies in memory as blue, green, red, alpha.
constexpr uint32_t FMT_A8R8G8B8 = 21;
constexpr uint32_t FMT_X8R8G8B8 = 22;
constexpr uint32_t FMT_R5G6B5 = 23;
// An X channel fills up the pixel but carries no data; do not read those bits as alpha.
constexpr uint32_t FMT_X1R5G5B5 = 24;
constexpr uint32_t FMT_A1R5G5B5 = 25;
constexpr uint32_t FMT_A4R4G4B4 = 26;
constexpr uint32_t FMT_R3G3B2 = 27;
constexpr uint32_t FMT_A8 = 28;
constexpr uint32_t FMT_A8R3G3B2 = 29;
constexpr uint32_t FMT_X4R4G4B4 = 30;
constexpr uint32_t FMT_A8P8 = 40;
// Pixels are indices into a 256-entry palette, chosen through SetPaletteEntries and
// SetCurrentTexturePalette.
constexpr uint32_t FMT_P8 = 41;
constexpr uint32_t FMT_L8 = 50;
constexpr uint32_t FMT_A8L8 = 51;
constexpr uint32_t FMT_A4L4 = 52;
// The U, V, W and Q channels are signed offsets for bump mapping, not colours.
constexpr uint32_t FMT_V8U8 = 60;
constexpr uint32_t FMT_L6V5U5 = 61;
constexpr uint32_t FMT_X8L8V8U8 = 62;
constexpr uint32_t FMT_Q8W8V8U8 = 63;
constexpr uint32_t FMT_V16U16 = 64;
constexpr uint32_t FMT_W11V11U10 = 65;
// The two YUV formats pack two pixels into four bytes that share their colour samples, so
// FormatBytes reports 0 for them.
constexpr uint32_t FMT_UYVY = FourCC('U', 'Y', 'V', 'Y');
constexpr uint32_t FMT_YUY2 = FourCC('Y', 'U', 'Y', '2');
// DXT formats store 4x4 pixel blocks, 8 bytes a block for DXT1 and 16 for the others. A 16x16 DXT1
// image is 16 blocks, or 128 bytes.
constexpr uint32_t FMT_DXT1 = FourCC('D', 'X', 'T', '1');
// DXT2 and DXT4 are laid out like DXT3 and DXT5, but their colours are already multiplied by
// alpha.
constexpr uint32_t FMT_DXT2 = FourCC('D', 'X', 'T', '2');
constexpr uint32_t FMT_DXT3 = FourCC('D', 'X', 'T', '3');
constexpr uint32_t FMT_DXT4 = FourCC('D', 'X', 'T', '4');
constexpr uint32_t FMT_DXT5 = FourCC('D', 'X', 'T', '5');
constexpr uint32_t FMT_D16_LOCKABLE = 70;
constexpr uint32_t FMT_D32 = 71;
constexpr uint32_t FMT_D15S1 = 73;
constexpr uint32_t FMT_D24S8 = 75;
constexpr uint32_t FMT_D24X8 = 77;
constexpr uint32_t FMT_D24X4S4 = 79;
constexpr uint32_t FMT_D16 = 80;
// This and the two index formats describe buffer contents, not pixels, so FormatBytes gives 0 for
// them too.
constexpr uint32_t FMT_VERTEXDATA = 100;
constexpr uint32_t FMT_INDEX16 = 101;
constexpr uint32_t FMT_INDEX32 = 102;

// Device types and creation flags.
constexpr uint32_t DEVTYPE_HAL = 1;
constexpr uint32_t DEVTYPE_REF = 2;
constexpr uint32_t DEVTYPE_SW = 3;
// Direct3D 8 expects exactly one of the three vertex-processing flags at device creation.
constexpr uint32_t CREATE_SOFTWARE_VERTEXPROCESSING = 0x20;
constexpr uint32_t CREATE_HARDWARE_VERTEXPROCESSING = 0x40;
constexpr uint32_t CREATE_MIXED_VERTEXPROCESSING = 0x80;
constexpr uint32_t ENUM_NO_WHQL_LEVEL = 2;

// Presentation.
constexpr uint32_t SWAPEFFECT_DISCARD = 1;
constexpr uint32_t SWAPEFFECT_FLIP = 2;
// COPY keeps the back buffer intact across a present, whereas DISCARD leaves its contents
// undefined, so a frame must then be redrawn in full.
constexpr uint32_t SWAPEFFECT_COPY = 3;
constexpr uint32_t SWAPEFFECT_COPY_VSYNC = 4;
constexpr uint32_t PRESENT_INTERVAL_DEFAULT = 0;
constexpr uint32_t PRESENT_INTERVAL_ONE = 1;
// Asks for presentation without waiting for the vertical retrace. The value is the top bit, so
// keep it in unsigned variables.
constexpr uint32_t PRESENT_INTERVAL_IMMEDIATE = 0x80000000u;

// Resources.
constexpr uint32_t RTYPE_SURFACE = 1;
// The numbers skipped between the resource types belong to Direct3D's volume and cube resources,
// which have no class here.
constexpr uint32_t RTYPE_TEXTURE = 3;
constexpr uint32_t RTYPE_VERTEXBUFFER = 6;
constexpr uint32_t RTYPE_INDEXBUFFER = 7;
// Usage values are single bits and are combined with OR; the pools below are plain numbers and are
// not.
constexpr uint32_t USAGE_RENDERTARGET = 0x1;
constexpr uint32_t USAGE_DEPTHSTENCIL = 0x2;
constexpr uint32_t USAGE_WRITEONLY = 0x8;
constexpr uint32_t USAGE_SOFTWAREPROCESSING = 0x10;
constexpr uint32_t USAGE_DYNAMIC = 0x200;
constexpr uint32_t POOL_DEFAULT = 0;
// Under Direct3D 8 rules managed resources survive a Reset, while those in POOL_DEFAULT must be
// released before it and created again afterwards.
constexpr uint32_t POOL_MANAGED = 1;
constexpr uint32_t POOL_SYSTEMMEM = 2;
constexpr uint32_t LOCK_READONLY = 0x10;
constexpr uint32_t LOCK_NOSYSLOCK = 0x800;
// The caller promises not to touch data that earlier draws may still be reading, so the lock need
// not wait for them.
constexpr uint32_t LOCK_NOOVERWRITE = 0x1000;
// Drops the old contents, so the whole buffer must be refilled. The usual pattern for a dynamic
// buffer is to append with NOOVERWRITE and start over with DISCARD once it is full.
constexpr uint32_t LOCK_DISCARD = 0x2000;

// Clear flags.
constexpr uint32_t CLEAR_TARGET = 1;
// The clear flags are bits: target, depth and stencil together make 7.
constexpr uint32_t CLEAR_ZBUFFER = 2;
constexpr uint32_t CLEAR_STENCIL = 4;

// Primitive types.
constexpr uint32_t PT_POINTLIST = 1;
// Draw calls count primitives, not vertices: N separate lines use 2N vertices, while a strip of N
// lines uses N + 1.
constexpr uint32_t PT_LINELIST = 2;
constexpr uint32_t PT_LINESTRIP = 3;
constexpr uint32_t PT_TRIANGLELIST = 4;
// A strip or a fan of N triangles uses N + 2 vertices against 3N for a list: 10 triangles take 12
// instead of 30.
constexpr uint32_t PT_TRIANGLESTRIP = 5;
constexpr uint32_t PT_TRIANGLEFAN = 6;

// Transform states.
constexpr uint32_t TS_VIEW = 2;
constexpr uint32_t TS_PROJECTION = 3;
// Stage n uses TS_TEXTURE0 + n, so the eight stages cover 16 to 23.
constexpr uint32_t TS_TEXTURE0 = 16;
constexpr uint32_t TS_WORLD = 256;

// Render states.
constexpr uint32_t RS_ZENABLE = 7;
constexpr uint32_t RS_FILLMODE = 8;
constexpr uint32_t RS_SHADEMODE = 9;
constexpr uint32_t RS_ZWRITEENABLE = 14;
constexpr uint32_t RS_ALPHATESTENABLE = 15;
constexpr uint32_t RS_LASTPIXEL = 16;
constexpr uint32_t RS_SRCBLEND = 19;
constexpr uint32_t RS_DESTBLEND = 20;
constexpr uint32_t RS_CULLMODE = 22;
constexpr uint32_t RS_ZFUNC = 23;
// The reference for the alpha test, 0 to 255, which RS_ALPHAFUNC compares with the pixel's alpha.
constexpr uint32_t RS_ALPHAREF = 24;
constexpr uint32_t RS_ALPHAFUNC = 25;
constexpr uint32_t RS_DITHERENABLE = 26;
constexpr uint32_t RS_ALPHABLENDENABLE = 27;
constexpr uint32_t RS_FOGENABLE = 28;
constexpr uint32_t RS_SPECULARENABLE = 29;
constexpr uint32_t RS_FOGCOLOR = 34;
// Table fog is worked out per pixel and RS_FOGVERTEXMODE per vertex; they are separate states.
constexpr uint32_t RS_FOGTABLEMODE = 35;
// Fog start, end and density are floats passed as their raw bits: 1.0f goes in as 0x3F800000. A
// numeric cast to uint32_t would give a quite different distance.
constexpr uint32_t RS_FOGSTART = 36;
constexpr uint32_t RS_FOGEND = 37;
constexpr uint32_t RS_FOGDENSITY = 38;
constexpr uint32_t RS_ZBIAS = 47;
constexpr uint32_t RS_RANGEFOGENABLE = 48;
constexpr uint32_t RS_STENCILENABLE = 52;
constexpr uint32_t RS_STENCILFAIL = 53;
constexpr uint32_t RS_STENCILZFAIL = 54;
constexpr uint32_t RS_STENCILPASS = 55;
constexpr uint32_t RS_STENCILFUNC = 56;
constexpr uint32_t RS_STENCILREF = 57;
// Applied to both the reference and the stored stencil value before they are compared: reference
// 0x13 with mask 0x0F compares as 3.
constexpr uint32_t RS_STENCILMASK = 58;
constexpr uint32_t RS_STENCILWRITEMASK = 59;
// A packed ARGB colour that texture stages read through TA_TFACTOR.
constexpr uint32_t RS_TEXTUREFACTOR = 60;
// Coordinate set n uses RS_WRAP0 + n, so eight sets fill 128 to 135, just below RS_CLIPPING.
constexpr uint32_t RS_WRAP0 = 128;
constexpr uint32_t RS_CLIPPING = 136;
constexpr uint32_t RS_LIGHTING = 137;
constexpr uint32_t RS_AMBIENT = 139;
constexpr uint32_t RS_FOGVERTEXMODE = 140;
constexpr uint32_t RS_COLORVERTEX = 141;
constexpr uint32_t RS_LOCALVIEWER = 142;
constexpr uint32_t RS_NORMALIZENORMALS = 143;
// The four material-source states choose between the material's colour and a vertex colour; they
// matter while lighting and RS_COLORVERTEX are on.
constexpr uint32_t RS_DIFFUSEMATERIALSOURCE = 145;
constexpr uint32_t RS_SPECULARMATERIALSOURCE = 146;
constexpr uint32_t RS_AMBIENTMATERIALSOURCE = 147;
constexpr uint32_t RS_EMISSIVEMATERIALSOURCE = 148;
constexpr uint32_t RS_VERTEXBLEND = 151;
constexpr uint32_t RS_CLIPPLANEENABLE = 152;
constexpr uint32_t RS_SOFTWAREVERTEXPROCESSING = 153;
// Point sizes are also floats passed as raw bits.
constexpr uint32_t RS_POINTSIZE = 154;
constexpr uint32_t RS_POINTSIZE_MIN = 155;
constexpr uint32_t RS_POINTSPRITEENABLE = 156;
constexpr uint32_t RS_POINTSCALEENABLE = 157;
constexpr uint32_t RS_MULTISAMPLEANTIALIAS = 161;
constexpr uint32_t RS_MULTISAMPLEMASK = 162;
constexpr uint32_t RS_PATCHEDGESTYLE = 163;
constexpr uint32_t RS_PATCHSEGMENTS = 164;
constexpr uint32_t RS_POINTSIZE_MAX = 166;
constexpr uint32_t RS_INDEXEDVERTEXBLENDENABLE = 167;
// A mask with one bit a channel: red 1, green 2, blue 4, alpha 8, so 15 writes the full pixel.
constexpr uint32_t RS_COLORWRITEENABLE = 168;
constexpr uint32_t RS_TWEENFACTOR = 170;
constexpr uint32_t RS_BLENDOP = 171;
// An array of this length can be indexed by the state number itself, with RS_BLENDOP (171) in the
// last slot and the numbering gaps left unused.
constexpr uint32_t RS_COUNT = 172; // one past the highest render state

// Texture-stage states.
constexpr uint32_t TSS_COLOROP = 1;
constexpr uint32_t TSS_COLORARG1 = 2;
constexpr uint32_t TSS_COLORARG2 = 3;
constexpr uint32_t TSS_ALPHAOP = 4;
constexpr uint32_t TSS_ALPHAARG1 = 5;
constexpr uint32_t TSS_ALPHAARG2 = 6;
// The bump matrix entries, like the bump scale, bump offset and mip bias, are floats passed as raw
// bits.
constexpr uint32_t TSS_BUMPENVMAT00 = 7;
constexpr uint32_t TSS_BUMPENVMAT01 = 8;
constexpr uint32_t TSS_BUMPENVMAT10 = 9;
constexpr uint32_t TSS_BUMPENVMAT11 = 10;
// The low 16 bits select the vertex's coordinate set; higher bits can ask for generated
// coordinates instead, so mask them off before using the value as an index.
constexpr uint32_t TSS_TEXCOORDINDEX = 11;
constexpr uint32_t TSS_ADDRESSU = 13;
constexpr uint32_t TSS_ADDRESSV = 14;
constexpr uint32_t TSS_BORDERCOLOR = 15;
constexpr uint32_t TSS_MAGFILTER = 16;
constexpr uint32_t TSS_MINFILTER = 17;
constexpr uint32_t TSS_MIPFILTER = 18;
constexpr uint32_t TSS_MIPMAPLODBIAS = 19;
constexpr uint32_t TSS_MAXMIPLEVEL = 20;
constexpr uint32_t TSS_MAXANISOTROPY = 21;
constexpr uint32_t TSS_BUMPENVLSCALE = 22;
constexpr uint32_t TSS_BUMPENVLOFFSET = 23;
constexpr uint32_t TSS_TEXTURETRANSFORMFLAGS = 24;
// Not next to ADDRESSU and ADDRESSV, so a loop counting up from TSS_ADDRESSU would reach the
// border colour instead.
constexpr uint32_t TSS_ADDRESSW = 25;
constexpr uint32_t TSS_COLORARG0 = 26;
constexpr uint32_t TSS_ALPHAARG0 = 27;
constexpr uint32_t TSS_RESULTARG = 28;
constexpr uint32_t TSS_COUNT = 29; // one past the highest texture-stage state
// Stages run from 0 to 7; a full table of stage states has 8 x 29 = 232 entries.
constexpr uint32_t MAX_TEXTURE_STAGES = 8;

// Texture operations and arguments.
constexpr uint32_t TOP_DISABLE = 1;
constexpr uint32_t TOP_SELECTARG1 = 2;
constexpr uint32_t TOP_SELECTARG2 = 3;
// Multiplies the two arguments as fractions of one: 0.5 by 0.5 gives 0.25.
constexpr uint32_t TOP_MODULATE = 4;
constexpr uint32_t TA_DIFFUSE = 0;
// The result of the previous stage; in stage 0, which has none, it stands for the diffuse colour.
constexpr uint32_t TA_CURRENT = 1;
constexpr uint32_t TA_TEXTURE = 2;
constexpr uint32_t TA_TFACTOR = 3;
// A scratch register beside CURRENT, usable where PMISCCAPS_TSSARGTEMP is reported.
constexpr uint32_t TA_TEMP = 5;

// Capability bits.
constexpr uint32_t DEVCAPS_HWTRANSFORMANDLIGHT = 0x10000;
constexpr uint32_t DEVCAPS_HWRASTERIZATION = 0x80000;
constexpr uint32_t DEVCAPS_PUREDEVICE = 0x100000;
constexpr uint32_t PMISCCAPS_COLORWRITEENABLE = 0x80;
constexpr uint32_t PMISCCAPS_TSSARGTEMP = 0x400;
constexpr uint32_t PMISCCAPS_BLENDOP = 0x800;
constexpr uint32_t PRASTERCAPS_FOGVERTEX = 0x80;
constexpr uint32_t PRASTERCAPS_FOGTABLE = 0x100;
constexpr uint32_t PRASTERCAPS_WFOG = 0x100000;
constexpr uint32_t PBLENDCAPS_ONE = 0x2;
constexpr uint32_t PBLENDCAPS_SRCALPHA = 0x10;

// Bytes per pixel of the uncompressed formats a surface can hold; 0 otherwise.
constexpr uint32_t FormatBytes(uint32_t format) {
    // Multiply by the width for the packed size of a row: 256 pixels of R5G6B5 take 512 bytes. The
    // pitch of a locked surface may be larger.
    switch (format) {
    case FMT_A8R8G8B8:
    case FMT_X8R8G8B8:
    case FMT_D32:
    case FMT_D24S8:
    case FMT_D24X8:
    case FMT_D24X4S4:
    case FMT_X8L8V8U8:
    case FMT_Q8W8V8U8:
    case FMT_V16U16:
    case FMT_W11V11U10:
        return 4;
    case FMT_R8G8B8:
        return 3;
    case FMT_R5G6B5:
    case FMT_X1R5G5B5:
    case FMT_A1R5G5B5:
    case FMT_A4R4G4B4:
    case FMT_A8R3G3B2:
    case FMT_X4R4G4B4:
    case FMT_A8P8:
    case FMT_A8L8:
    case FMT_V8U8:
    case FMT_L6V5U5:
    case FMT_D16:
    case FMT_D16_LOCKABLE:
    case FMT_D15S1:
        // The channel widths add up to 16 bits in this group, for example 8+3+3+2 for A8R3G3B2 and
        // 15+1 for D15S1.
        return 2;
    case FMT_R3G3B2:
    case FMT_A8:
    case FMT_P8:
    case FMT_L8:
    case FMT_A4L4:
        return 1;
    // Catches the block-compressed, YUV, buffer and unknown formats. A caller must test for 0
    // before dividing by the result or sizing memory with it.
    default:
        return 0;
    }
}

// Builds the version word that also opens a vertex shader's code: 1.1 gives 0xFFFE0101. Nothing is
// masked, so both numbers must stay below 256; a minor of 256 would spill into the major byte.
constexpr uint32_t VertexShaderVersion(uint32_t major, uint32_t minor) {
    return 0xFFFE0000u | major << 8 | minor;
}
// Version 1.4 gives 0xFFFF0104. The prefix differs from the vertex one, so compare a pixel version
// with another pixel version.
constexpr uint32_t PixelShaderVersion(uint32_t major, uint32_t minor) {
    return 0xFFFF0000u | major << 8 | minor;
}

} // namespace gfx

// With row vectors, transforms combine from left to right: world x view x projection. A value of 5
// in m[3][0] moves a point 5 along x.
struct GfxMatrix {
    float m[4][4]; // row-major, translation in row 3; points are row vectors
};

// Floating-point channels in r, g, b, a order, unlike the packed 32-bit colour that Clear takes.
struct GfxColourValue {
    float r, g, b, a;
};

struct GfxVector3 {
    float x, y, z;
};

// With exclusive edges the width is right - left: {10, 0, 20, 5} covers 10 x 5 pixels, and equal
// edges cover none.
struct GfxRect {
    int32_t left, top, right, bottom; // right and bottom exclusive
};

struct GfxViewport {
    uint32_t X, Y, Width, Height; // pixels, origin at the top left of the target
    float MinZ, MaxZ;             // depth range, 0..1
};

struct GfxMaterial {
    GfxColourValue Diffuse, Ambient, Specular, Emissive;
    float Power;
};

// Brightness at distance d is divided by Attenuation0 + Attenuation1 x d + Attenuation2 x d x d:
// with 1, 0.5 and 0, a distance of 2 halves it. Theta and Phi are a spot light's inner and outer
// cone angles in radians. A directional light uses Direction and ignores position and range.
struct GfxLight {
    uint32_t Type; // 1 point, 2 spot, 3 directional
    GfxColourValue Diffuse, Specular, Ambient;
    GfxVector3 Position, Direction;
    float Range, Falloff, Attenuation0, Attenuation1, Attenuation2, Theta, Phi;
};

// Each table maps an 8-bit level to a 16-bit output. An unchanged picture has entry i equal to i x
// 257, so that 255 reaches 65535.
struct GfxGammaRamp {
    uint16_t red[256], green[256], blue[256];
};

struct GfxDisplayMode {
    uint32_t Width, Height;
    uint32_t RefreshRate; // Hz, 0 = adapter default
    uint32_t Format;
};

// The text arrays have a fixed size, which leaves room for 511 characters and the closing zero.
struct GfxAdapterIdentifier {
    char Driver[512];
    char Description[512];
    uint64_t DriverVersion;
    uint32_t VendorId, DeviceId, SubSysId, Revision;
    uint8_t DeviceIdentifier[16];
    uint32_t WHQLLevel;
};

struct GfxPresentParameters {
    uint32_t BackBufferWidth, BackBufferHeight, BackBufferFormat, BackBufferCount;
    uint32_t MultiSampleType;
    uint32_t SwapEffect;
    WindowId hDeviceWindow; // 0: the focus window given at creation
    uint32_t Windowed;
    uint32_t EnableAutoDepthStencil;
    // Has a meaning while EnableAutoDepthStencil is non-zero.
    uint32_t AutoDepthStencilFormat;
    uint32_t Flags;
    uint32_t FullScreen_RefreshRateInHz;
    uint32_t FullScreen_PresentationInterval;
};

struct GfxCreationParameters {
    uint32_t AdapterOrdinal, DeviceType;
    WindowId hFocusWindow;
    uint32_t BehaviorFlags;
};

// The adapter's capabilities, with the members the game reads.
struct GfxCaps {
    uint32_t DeviceType, AdapterOrdinal;
    uint32_t Caps, Caps2, Caps3, PresentationIntervals, CursorCaps, DevCaps;
    uint32_t PrimitiveMiscCaps, RasterCaps, ZCmpCaps, SrcBlendCaps, DestBlendCaps, AlphaCmpCaps;
    uint32_t ShadeCaps, TextureCaps, TextureFilterCaps, CubeTextureFilterCaps;
    uint32_t VolumeTextureFilterCaps, TextureAddressCaps, VolumeTextureAddressCaps, LineCaps;
    uint32_t MaxTextureWidth, MaxTextureHeight, MaxVolumeExtent, MaxTextureRepeat;
    uint32_t MaxTextureAspectRatio, MaxAnisotropy;
    float MaxVertexW, GuardBandLeft, GuardBandTop, GuardBandRight, GuardBandBottom, ExtentsAdjust;
    uint32_t StencilCaps, FVFCaps, TextureOpCaps, MaxTextureBlendStages;
    uint32_t MaxSimultaneousTextures, VertexProcessingCaps, MaxActiveLights, MaxUserClipPlanes;
    uint32_t MaxVertexBlendMatrices, MaxVertexBlendMatrixIndex;
    float MaxPointSize;
    uint32_t MaxPrimitiveCount, MaxVertexIndex, MaxStreams, MaxStreamStride;
    // These hold words built like those of gfx::VertexShaderVersion and gfx::PixelShaderVersion,
    // so test support with >= against such a word, not against a bare number such as 11.
    uint32_t VertexShaderVersion, MaxVertexShaderConst, PixelShaderVersion;
    float MaxPixelShaderValue;
};

struct GfxSurfaceDesc {
    uint32_t Format, Type, Usage, Pool, Size, MultiSampleType, Width, Height;
};

// Step between rows by Pitch, not by width times pixel size, since rows may be padded: 100 pixels
// of R8G8B8 are 300 bytes, yet the pitch may be 304. Pixel (x, y) starts at pBits + y x Pitch + x
// x bytes per pixel.
struct GfxLockedRect {
    int32_t Pitch; // bytes from one row to the next
    void* pBits;
};

// Reference-counted like the objects it replaces: the creator holds one
// reference, Release drops one and frees the object at zero.
class GfxObject {
public:
    // The count is a plain integer, so threads that share an object must synchronise their AddRef
    // and Release calls.
    uint32_t AddRef() { return ++refs_; }
    uint32_t Release() {
        // The new count is copied to a local because the object, refs_ included, is gone after
        // `delete this`. A caller that gets 0 back must drop its pointer.
        uint32_t left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }
    uint32_t RefCount() const { return refs_; }

protected:
    // Protected, so outside code cannot delete an object and has to go through Release; virtual,
    // so that `delete this` runs the derived class's destructor.
    virtual ~GfxObject() = default;

private:
    uint32_t refs_ = 1;
};

class GfxSurface : public GfxObject {
public:
    virtual GfxResult GetDesc(GfxSurfaceDesc* desc) = 0;
    // Rows start at the top of the surface. A null rect locks the whole surface.
    virtual GfxResult LockRect(GfxLockedRect* locked, const GfxRect* rect, uint32_t flags) = 0;
    // Ends the access begun by LockRect; the pBits pointer must not be used afterwards.
    virtual GfxResult UnlockRect() = 0;
};

// Each mip level halves both sides, down to a minimum of 1: a full chain for 256 x 64 has 9
// levels, numbered 0 to 8.
class GfxTexture : public GfxObject {
public:
    virtual uint32_t GetLevelCount() = 0;
    virtual GfxResult GetLevelDesc(uint32_t level, GfxSurfaceDesc* desc) = 0;
    virtual GfxResult GetSurfaceLevel(uint32_t level, GfxSurface** surface) = 0;
    virtual GfxResult LockRect(uint32_t level, GfxLockedRect* locked, const GfxRect* rect,
                               uint32_t flags) = 0;
    virtual GfxResult UnlockRect(uint32_t level) = 0;
};

class GfxVertexBuffer : public GfxObject {
public:
    // Offset and size are in bytes, not vertices: with a 32-byte stride, vertex 10 starts at 320.
    virtual GfxResult Lock(uint32_t offset, uint32_t bytes, uint8_t** data, uint32_t flags) = 0;
    virtual GfxResult Unlock() = 0;
    virtual uint32_t Length() const = 0;
};

class GfxIndexBuffer : public GfxObject {
public:
    virtual GfxResult Lock(uint32_t offset, uint32_t bytes, uint8_t** data, uint32_t flags) = 0;
    virtual GfxResult Unlock() = 0;
    virtual uint32_t Length() const = 0;
};

// Declared ahead because the device and the system refer to each other in their signatures.
class GfxSystem;

// Holds the current drawing state: transforms, render states, textures, shaders and streams are
// set first, and later draws use whatever is set. A frame runs from BeginScene through the draws
// to EndScene and then Present.
class GfxDevice : public GfxObject {
public:
    virtual GfxSystem* GetSystem() = 0;
    // Polled after a loss: keep waiting on ERR_DEVICELOST, and call Reset on ERR_DEVICENOTRESET.
    virtual GfxResult TestCooperativeLevel() = 0;
    virtual GfxResult GetCreationParameters(GfxCreationParameters* params) = 0;
    virtual GfxResult GetDeviceCaps(GfxCaps* caps) = 0;
    virtual GfxResult GetDisplayMode(GfxDisplayMode* mode) = 0;
    // Fails with ERR_INVALIDCALL while anyone still holds the back buffer or the
    // automatic depth-stencil surface.
    virtual GfxResult Reset(GfxPresentParameters* params) = 0;
    virtual GfxResult Present() = 0;
    virtual GfxResult GetBackBuffer(uint32_t index, GfxSurface** surface) = 0;
    virtual GfxResult GetDepthStencilSurface(GfxSurface** surface) = 0;
    virtual GfxResult SetRenderTarget(GfxSurface* colour, GfxSurface* depth) = 0;
    virtual void GetGammaRamp(GfxGammaRamp* ramp) = 0;

    virtual GfxResult BeginScene() = 0;
    virtual GfxResult EndScene() = 0;
    // Clears the rectangles (all of the viewport when count is 0), always limited
    // to the current viewport.
    virtual GfxResult Clear(uint32_t count, const GfxRect* rects, uint32_t flags, uint32_t colour,
                            float z, uint32_t stencil) = 0;
    // Besides placing the drawing, this bounds what Clear can touch, so set the full viewport
    // before clearing a whole target.
    virtual GfxResult SetViewport(const GfxViewport* viewport) = 0;
    virtual GfxResult GetViewport(GfxViewport* viewport) = 0;

    virtual GfxResult SetTransform(uint32_t state, const GfxMatrix* matrix) = 0;
    virtual GfxResult SetMaterial(const GfxMaterial* material) = 0;
    virtual GfxResult SetLight(uint32_t index, const GfxLight* light) = 0;
    virtual GfxResult LightEnable(uint32_t index, bool enable) = 0;
    // Float states must arrive as their bit pattern, because the value parameter is an integer.
    virtual GfxResult SetRenderState(uint32_t state, uint32_t value) = 0;
    virtual GfxResult GetRenderState(uint32_t state, uint32_t* value) = 0;

    virtual GfxResult SetTexture(uint32_t stage, GfxTexture* texture) = 0;
    virtual GfxResult SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) = 0;
    virtual GfxResult GetTextureStageState(uint32_t stage, uint32_t type, uint32_t* value) = 0;
    // Reads 1024 bytes, entry i at offset 4 x i, with red first; this is not the byte order of a
    // packed ARGB colour.
    virtual GfxResult SetPaletteEntries(uint32_t palette,
                                        const uint8_t* entries /*256 x RGBA*/) = 0;
    virtual GfxResult SetCurrentTexturePalette(uint32_t palette) = 0;
    virtual GfxResult ValidateDevice(uint32_t* passes) = 0;

    // In Direct3D 8 a level count of 0 asks for the full mip chain down to 1 x 1.
    virtual GfxResult CreateTexture(uint32_t width, uint32_t height, uint32_t levels,
                                    uint32_t usage, uint32_t format, uint32_t pool,
                                    GfxTexture** texture) = 0;
    virtual GfxResult CreateDepthStencilSurface(uint32_t width, uint32_t height, uint32_t format,
                                                uint32_t multiSample, GfxSurface** surface) = 0;
    virtual GfxResult CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf,
                                         uint32_t pool, GfxVertexBuffer** buffer) = 0;
    virtual GfxResult CreateIndexBuffer(uint32_t length, uint32_t usage, uint32_t format,
                                        uint32_t pool, GfxIndexBuffer** buffer) = 0;

    // Shaders are known by handles; a vertex "shader" handle below 0x10000 is a
    // fixed-function vertex format instead.
    virtual GfxResult CreateVertexShader(const uint32_t* declaration, const uint32_t* function,
                                         uint32_t* handle, uint32_t usage) = 0;
    virtual GfxResult DeleteVertexShader(uint32_t handle) = 0;
    // Takes either kind of value: 0x112, for example, is below 0x10000 and so is a vertex format,
    // not a created shader.
    virtual GfxResult SetVertexShader(uint32_t handle) = 0;
    // Counts registers of four floats, so a 4x4 matrix needs a count of 4 and 64 bytes of data.
    virtual GfxResult SetVertexShaderConstant(uint32_t reg, const void* data, uint32_t count) = 0;
    virtual GfxResult CreatePixelShader(const uint32_t* function, uint32_t* handle) = 0;
    virtual GfxResult DeletePixelShader(uint32_t handle) = 0;
    virtual GfxResult SetPixelShader(uint32_t handle) = 0;
    virtual GfxResult SetPixelShaderConstant(uint32_t reg, const void* data, uint32_t count) = 0;

    virtual GfxResult SetStreamSource(uint32_t stream, GfxVertexBuffer* buffer,
                                      uint32_t stride) = 0;
    // baseVertex is added to the indices at draw time: index 5 with a base of 100 fetches vertex
    // 105.
    virtual GfxResult SetIndices(GfxIndexBuffer* buffer, uint32_t baseVertex) = 0;
    virtual GfxResult DrawPrimitive(uint32_t type, uint32_t startVertex,
                                    uint32_t primitiveCount) = 0;
    // The indices used must lie between minIndex and minIndex + vertices - 1, counted before the
    // base vertex is added.
    virtual GfxResult DrawIndexedPrimitive(uint32_t type, uint32_t minIndex, uint32_t vertices,
                                           uint32_t startIndex, uint32_t primitiveCount) = 0;
    // Takes vertices straight from the caller's memory. In Direct3D 8 this leaves stream 0 unset,
    // so call SetStreamSource again before the next buffered draw.
    virtual GfxResult DrawPrimitiveUP(uint32_t type, uint32_t primitiveCount, const void* data,
                                      uint32_t stride) = 0;
    virtual GfxResult DrawIndexedPrimitiveUP(uint32_t type, uint32_t minIndex, uint32_t vertices,
                                             uint32_t primitiveCount, const void* indices,
                                             uint32_t indexFormat, const void* data,
                                             uint32_t stride) = 0;
};

// The adapter-level object.
class GfxSystem {
public:
    // Public, unlike that of GfxObject: a system is not reference-counted, and CreateGfxSystem
    // hands it out in a unique_ptr that deletes it through this base.
    virtual ~GfxSystem() = default;

    virtual WindowHost& Windows() = 0;
    virtual uint32_t GetAdapterCount() = 0;
    virtual GfxResult GetAdapterIdentifier(uint32_t adapter, uint32_t flags,
                                           GfxAdapterIdentifier* identifier) = 0;
    virtual uint32_t GetAdapterModeCount(uint32_t adapter) = 0;
    // `mode` is an index from 0 up to GetAdapterModeCount - 1.
    virtual GfxResult EnumAdapterModes(uint32_t adapter, uint32_t mode, GfxDisplayMode* out) = 0;
    virtual GfxResult GetAdapterDisplayMode(uint32_t adapter, GfxDisplayMode* mode) = 0;
    virtual GfxResult CheckDeviceType(uint32_t adapter, uint32_t deviceType, uint32_t displayFormat,
                                      uint32_t backBufferFormat, bool windowed) = 0;
    virtual GfxResult CheckDeviceFormat(uint32_t adapter, uint32_t deviceType,
                                        uint32_t adapterFormat, uint32_t usage,
                                        uint32_t resourceType, uint32_t format) = 0;
    // Colour and depth formats can each be supported and still not work together, so test the pair
    // before creating a device with it.
    virtual GfxResult CheckDepthStencilMatch(uint32_t adapter, uint32_t deviceType,
                                             uint32_t adapterFormat, uint32_t targetFormat,
                                             uint32_t depthFormat) = 0;
    virtual GfxResult GetDeviceCaps(uint32_t adapter, uint32_t deviceType, GfxCaps* caps) = 0;
    virtual GfxResult CreateDevice(uint32_t adapter, uint32_t deviceType, WindowId focusWindow,
                                   uint32_t behaviorFlags, GfxPresentParameters* params,
                                   GfxDevice** device) = 0;
    // Total video memory in bytes; 0 when unknown.
    virtual uint64_t GetVideoMemory() = 0;
    // False when nothing can see what this system's devices draw: the drawing
    // code may then skip the work that only feeds a device.
    virtual bool ShowsOutput() { return true; }
};

} // namespace sys
