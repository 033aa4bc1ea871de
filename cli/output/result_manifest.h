// The manifest of a result set, "<prefix>_manifest.txt" beside its files: which files the set holds,
// so the next commit of that prefix can remove the ones it does not write again, and where they came
// from (command line, input, frames, settings, program version, time).
#pragma once
#include <string>
#include <vector>

#include "cli/output/record_lines.h"

// What follows a set's prefix in its manifest's name.
constexpr const char* RESULT_MANIFEST_SUFFIX = "_manifest.txt";

struct ResultManifest {
    std::vector<RecordLine> provenance;  // e.g. {"input", "/data/cells.tif"}; never the key "file"
    std::vector<std::string> files;      // names in the output folder, the manifest's own included
};

// The manifest as text: a header line, the provenance, then one "file" line per file.
std::string FormatResultManifest(const ResultManifest& manifest);

// Read a manifest. Return false if it is not one; a "file" line that is not a plain file name or that
// does not begin with "<prefix>_" (`prefix` the manifest's own, from its name) makes it not one, so a
// manifest can never name a file of another set.
bool ParseResultManifest(const std::string& text, const std::string& prefix, ResultManifest* manifest);

// The prefix a manifest of name `name` belongs to, or "" when `name` is no manifest's name.
std::string ManifestPrefix(const std::string& name);
