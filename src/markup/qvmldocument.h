// The root of a markup file: parsing from the file system, writing back to it.
#pragma once

#include "markup/qvmlnode.h"

#include <iostream>
#include <string>

class QVMLDocument : public QVMLNode {
public:
    // The file system sits above the markup: it hands these over when it starts.
    struct FileSystem {
        std::string (*resolvePath)(const std::string& fileName);
        void (*read)(const std::string& path, std::iostream& out);
        bool (*write)(const std::string& fileName, const std::string& data);
    };
    static void setFileSystem(const FileSystem& files) { s_files = files; }

    static QVMLDocumentPtr create();
    // Reads the file through the resource manager; the document's source is the resolved path.
    static QVMLDocumentPtr parse(const std::string& fileName);
    // Parses text from a stream; source names it in node sources and error messages.
    static QVMLDocumentPtr parse(std::istream& in, const std::string& source);

    std::string emit() override;
    // The name is relative to the write directory; false when the file cannot be created.
    bool save(const std::string& fileName);

private:
    static inline FileSystem s_files{};
};
