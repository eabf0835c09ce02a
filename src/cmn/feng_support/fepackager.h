// The front-end package file loader: packages come from up to three archives
// held in memory, from files handed over earlier, or from "fe/FEng.viv".
// Every member is stored packed; the loader hands out unpacked copies.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CFEPackager {
public:
    static constexpr int kArchives = 3;
    static constexpr std::size_t kMaxName = 256;

    CFEPackager();
    ~CFEPackager();
    CFEPackager(const CFEPackager&) = delete;
    CFEPackager& operator=(const CFEPackager&) = delete;

    // Stores the name unless it equals the stored one ignoring case.
    void SetArchiveName(int index, const char* name);
    const char* ArchiveName(int index) const;
    // Loads the named archive whole; false (slot left empty) when it cannot
    // be read or its directory is unsound.
    bool OpenArchive(int index);
    void CloseArchives();
    bool ArchiveOpen(int index) const;
    // A new buffer (MEM, tag "fengPackager") with the unpacked member; null
    // when the archive is not open, the member is missing or does not unpack.
    void* LoadFromArchive(int index, const char* name, std::uint32_t* size = nullptr);
    // A packed file kept for a later request of its name.
    void AddPreloaded(const char* name, const void* packed, std::uint32_t size);
    // The package's unpacked image (the caller frees it with MEM_freebuffer); null
    // when no source holds it.
    void* LoadPackage(const char* name, std::uint32_t* size = nullptr);
    void CloseFEngViv();
    // Deletes both lists, the archives and the big file.
    void Clear();

    std::uint32_t InUseCount() const { return std::uint32_t(inUse_.size()); }
    std::uint32_t PreloadedCount() const { return std::uint32_t(preloaded_.size()); }

private:
    struct File {
        std::string name;
        std::vector<std::uint8_t> packed;
    };
    std::vector<File> preloaded_;
    std::vector<File> inUse_;
    void* fengHeader_ = nullptr;
    std::int32_t fengHandle_ = 0;
    bool fengOpen_ = false;
    std::string names_[kArchives];
    void* archives_[kArchives] = {};
    std::uint32_t archiveSizes_[kArchives] = {};
};

void FEPACKAGER_Create();
// The loader, made on first use.
CFEPackager* FEPACKAGER_Get();
void FEPACKAGER_Destroy();

// Unpacks a packed block into a new buffer with the tag (MEM, or the file
// system's memory that texture files own); null when the block is not a
// sound packed stream.
void* FEPACKAGER_Unpack(const void* packed, std::uint32_t size, const char* tag,
                        std::uint32_t* unpackedSize, bool fileMemory = false);
