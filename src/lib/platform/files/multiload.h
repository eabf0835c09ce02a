// The multiple-file loader: loads a list of files in one go, reading the
// members of each archive in the order they lie on disc, hands each file out
// by name, and frees and reports the files that nobody asked for.
#pragma once

#include <cstdint>

class CMultipleFileLoader {
public:
    CMultipleFileLoader(int filecapacity, int archivecapacity, std::uint32_t allocflags);
    ~CMultipleFileLoader();
    CMultipleFileLoader(const CMultipleFileLoader&) = delete;
    CMultipleFileLoader& operator=(const CMultipleFileLoader&) = delete;

    // Forgets everything without freeing it: an empty loader with no lists.
    void Reset();
    // whole: the archive is loaded into memory now and its listed files are
    // taken from that image; else only its directory is read. Returns the
    // archive count.
    int AddArchive(const char* name, bool whole);
    // The image of the archive added at index (the whole archive or its
    // directory) and its length; null when it did not load or its files are
    // loaded already.
    const void* GetArchive(int index, std::uint32_t* size) const;
    // Frees the image of the archive at index: the archive then stands as a
    // missing one. Files listed after go to the next archive holding them (or
    // load by their own names); files listed before are not loaded.
    void DropArchive(int index);
    // Lists a file; it belongs to the first listed archive that holds it.
    // placement false takes its memory from the top of the heap (temporary).
    void AddFile(const char* name, bool placement);
    void Load();
    // Data of a listed file (name compared ignoring case, as a prefix); the
    // data then belongs to the caller. A file listed twice is handed out once
    // per listing. Null when none matches.
    void* GetFile(const char* name);
    // The same, with the data's length through size (0 when none matches).
    void* GetFile(const char* name, std::uint32_t* size);
    // Frees archive images and every file nobody took, with a warning each.
    void Unload();
    void Release() { Unload(); }

private:
    struct Archive {
        void* image;        // whole archive or its directory; null once its files are loaded
        std::uint32_t size; // bytes of image
        char name[256];
        std::int32_t members; // listed files it holds
        std::int32_t whole;
    };
    struct File {
        char name[256];
        void* data;
        std::uint32_t size;   // bytes of data
        std::int32_t archive; // index, or -1 when in no listed archive
        std::int32_t placement;
        std::int32_t uses;
    };

    void LoadGroup(int archive, const char* bigfile);
    void Finish(File& f, const void* bytes, std::uint32_t size);

    Archive* archives_ = nullptr;
    File* files_ = nullptr;
    int archivecapacity_ = 0;
    int filecapacity_ = 0;
    int archivecount_ = 0;
    int filecount_ = 0;
    std::uint32_t flags_ = 0;
    int loose_ = 0; // files found in no listed archive
};
