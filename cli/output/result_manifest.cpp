// Writing and reading result-set manifests.
#include "cli/output/result_manifest.h"

#include <cstring>

namespace {

constexpr const char* MANIFEST_HEADER = "drevlin-flow-result-set";
constexpr const char* MANIFEST_VERSION = "1";

}  // namespace

std::string FormatResultManifest(const ResultManifest& manifest)
{
    // The header always comes first, so ParseResultManifest can tell a manifest from other record
    // text by its first line.
    std::vector<RecordLine> lines = {{MANIFEST_HEADER, MANIFEST_VERSION}};
    lines.insert(lines.end(), manifest.provenance.begin(), manifest.provenance.end());
    for (const std::string& file : manifest.files) lines.push_back({"file", file});
    return FormatRecordLines(lines);
}

bool ParseResultManifest(const std::string& text, const std::string& prefix, ResultManifest* manifest)
{
    *manifest = ResultManifest();
    std::vector<RecordLine> lines;
    if (!ParseRecordLines(text, &lines) || lines.empty() || lines[0].key != MANIFEST_HEADER ||
        lines[0].value != MANIFEST_VERSION || prefix.empty()) {
        return false;
    }
    ResultManifest read;
    for (size_t i = 1; i < lines.size(); ++i) {
        if (lines[i].key != "file") {
            read.provenance.push_back(lines[i]);
            continue;
        }
        const std::string& name = lines[i].value;
        // The comparison covers prefix.size()+1 bytes. With prefix "cells", "cells_a.png" and
        // "cells_manifest.txt" pass, while "cellsa.png" and "other_a.png" fail.
        if (!IsPlainFileName(name) || name.compare(0, prefix.size() + 1, prefix + "_") != 0) return false;
        read.files.push_back(name);
    }
    *manifest = std::move(read);
    return true;
}

std::string ManifestPrefix(const std::string& name)
{
    const size_t suffix = std::strlen(RESULT_MANIFEST_SUFFIX);
    // A name that is the suffix alone has no prefix and gives "", while "cells_manifest.txt" gives
    // "cells".
    if (name.size() <= suffix || name.compare(name.size() - suffix, suffix, RESULT_MANIFEST_SUFFIX) != 0)
        return std::string();
    return name.substr(0, name.size() - suffix);
}
