/*
 * Reads and writes the record of how an update tree was published. read_tree_record prefers the
 * record file, parsed strictly line by line. Without one, it infers the record from the update
 * list and the list's signature, and with neither it returns nullopt. tree_record_text writes only
 * the settings that differ from the defaults, and write_tree_record stages that text beside its
 * real name and commits it.
 */
#include "TreeRecord.h"

#include "InputFile.h"
#include "ListSigning.h"
#include "StagedText.h"
#include "UpdateList.h"

#include "Protocol/Minisign.h"
#include "Protocol/TreeFiles.h"

#include <sstream>
#include <stdexcept>

namespace packsmith {

namespace fs = std::filesystem;

namespace {

std::string read_text(const fs::path &file) {
    std::string text;
    if (std::string why = read_input_file(file.string(), text); !why.empty()) throw std::runtime_error(why);
    return text;
}

// Only codecs the table marks as extra may appear in a record. A base codec's name counts as
// unknown.
std::optional<protocol::Codec> extra_codec_named(std::string_view name) {
    for (const protocol::CodecRow &row : protocol::codec_table)
        if (protocol::is_extra(row.codec) && row.name == name) return row.codec;
    return std::nullopt;
}

TreeRecord parse_record(const fs::path &file) {
    TreeRecord record;
    std::istringstream lines(read_text(file));
    // Every line that cannot be understood throws the same error, which tells the user that
    // removing the record makes publish read the tree instead.
    auto bad = [&](const std::string &line) {
        return std::runtime_error(file.string() + ": cannot understand \"" + line +
                                  "\" (remove the file to have publish read the tree instead)");
    };
    for (std::string line; std::getline(lines, line);) {
        // Drops a trailing CR, so a record edited with CRLF line ends still parses.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line.front() == '#') continue;
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) throw bad(line);
        const std::string name = line.substr(0, equals), value = line.substr(equals + 1);
        // "signed-by=" with an empty value falls through to the final branch and throws. A
        // repeated signed-by line overrides the earlier one.
        if (name == "signed-by" && !value.empty()) {
            record.signed_by = value;
        } else if (name == "codecs") {
            std::istringstream names(value);
            // An empty value adds no codec. Repeated codecs lines add to each other.
            for (std::string codec; std::getline(names, codec, ',');) {
                const std::optional<protocol::Codec> known = extra_codec_named(codec);
                if (!known) throw bad(line);
                record.extra_codecs.add(*known);
            }
        } else if ((name == "deltas" || name == "static-host") && (value == "yes" || value == "no")) {
            (name == "deltas" ? record.deltas : record.static_host) = value == "yes";
        } else {
            throw bad(line);
        }
    }
    return record;
}

// What a tree from before the record shows of how it was published.
TreeRecord read_from_tree(const fs::path &tree) {
    TreeRecord record;
    const UpdateList list = read_update_list(tree / protocol::list_name);
    // A list without batches is taken as published for a static host.
    record.static_host = !list.batches;
    for (const ListEntry &entry : list.entries) {
        // A codec counts as used once any entry holds an object in it.
        for (const protocol::CodecRow &row : protocol::codec_table)
            if (entry.extra_objects.of(row.codec)) record.extra_codecs.add(row.codec);
        if (!entry.patches.empty()) record.deltas = true;
    }
    const fs::path signature_file = tree / signing::list_signature_name;
    // Without a signature file, signed_by stays empty, which means unsigned.
    if (fs::exists(signature_file)) {
        std::string why;
        const std::optional<protocol::minisign::Signature> signature =
            protocol::minisign::parse_signature(read_text(signature_file), why);
        if (!signature) throw std::runtime_error(signature_file.string() + ": " + why);
        // Stored in the same key_id_text form that a record file's signed-by line holds.
        record.signed_by = protocol::minisign::key_id_text(signature->key_id);
    }
    return record;
}

}  // namespace

std::optional<TreeRecord> read_tree_record(const fs::path &tree) {
    // The record file, when present, takes priority over what the tree itself shows.
    if (fs::exists(tree / tree_record_name)) return parse_record(tree / tree_record_name);
    if (!fs::exists(tree / protocol::list_name)) return std::nullopt;
    return read_from_tree(tree);
}

std::string tree_record_text(const TreeRecord &record) {
    std::string text = "# How packsmith last published this tree; a publish without flags does the same.\n";
    if (record.signed_by) text += "signed-by=" + *record.signed_by + "\n";
    std::string codecs;
    // Codecs are emitted in the table's fixed order, so the same record always gives the same
    // text.
    for (const protocol::CodecRow &row : protocol::codec_table)
        if (protocol::is_extra(row.codec) && record.extra_codecs.has(row.codec))
            codecs += (codecs.empty() ? "" : ",") + std::string(row.name);
    if (!codecs.empty()) text += "codecs=" + codecs + "\n";
    if (record.deltas) text += "deltas=yes\n";
    if (record.static_host) text += "static-host=yes\n";
    return text;
}

void write_tree_record(const fs::path &tree, const TreeRecord &record) {
    // Uses stage_text_file's default mode of 0644. commit moves the staged file onto
    // `.packsmith-tree`.
    stage_text_file(tree / tree_record_name, tree_record_text(record)).commit();
}

}  // namespace packsmith
