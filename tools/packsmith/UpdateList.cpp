#include "UpdateList.h"

#include "ListTime.h"

#include <pugixml.hpp>

#include <cstring>
#include <fstream>
#include <stdexcept>

namespace {

const char root_name[] = "files";

std::runtime_error list_error(const std::filesystem::path &file, const std::string &what) {
    return std::runtime_error(file.string() + ": " + what);
}

ListEntry read_entry(const pugi::xml_node &node, const std::filesystem::path &file) {
    ListEntry entry;
    entry.path = node.attribute("path").value();
    entry.hash = node.attribute("hash").value();
    entry.size = node.attribute("size").as_ullong();
    entry.critical = std::strcmp(node.name(), "critical") == 0;
    entry.once = static_cast<bool>(node.attribute("once"));
    if (pugi::xml_attribute timestamp = node.attribute("timestamp")) {
        auto bits = list_time::parse_hex(timestamp.value());
        if (!bits) throw list_error(file, "bad timestamp of " + entry.path);
        entry.timestamp = *bits;
    }
    return entry;
}

void add_attributes(pugi::xml_node node, const ListEntry &entry) {
    node.append_attribute("path") = entry.path.c_str();
    node.append_attribute("hash") = entry.hash.c_str();
    node.append_attribute("size") = static_cast<unsigned long long>(entry.size);
}

void add_entry(pugi::xml_node root, const ListEntry &entry) {
    pugi::xml_node node = root.append_child(entry.critical ? "critical" : "file");
    add_attributes(node, entry);
    node.append_attribute("timestamp") = list_time::to_hex(entry.timestamp).c_str();
    if (entry.once) node.append_attribute("once") = "1";
}

}  // namespace

UpdateList read_update_list(const std::filesystem::path &file) {
    UpdateList list;
    if (!std::filesystem::exists(file)) return list;
    pugi::xml_document document;
    pugi::xml_parse_result parsed = document.load_file(file.c_str());
    if (!parsed) throw list_error(file, parsed.description());
    pugi::xml_node node = document.document_element().first_child();
    if (node && std::strcmp(node.name(), "self") == 0) {
        list.self = read_entry(node, file);
        node = node.next_sibling();
    }
    for (; node; node = node.next_sibling())
        if (node.type() == pugi::node_element) list.entries.push_back(read_entry(node, file));
    return list;
}

void write_update_list(const std::filesystem::path &file, const UpdateList &list) {
    pugi::xml_document document;
    pugi::xml_node root = document.append_child(root_name);
    if (list.self) add_attributes(root.append_child("self"), *list.self);
    for (const ListEntry &entry : list.entries) add_entry(root, entry);

    std::filesystem::path temporary = file;
    temporary += ".partial";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        document.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
        out.flush();
        if (!out) throw list_error(temporary, "cannot write");
    }
    std::filesystem::rename(temporary, file);
}
