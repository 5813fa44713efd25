#include "Protocol/ListParser.h"

#include <expat.h>

#include <cstdint>
#include <cstring>
#include <exception>
#include <utility>

namespace protocol {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The list's faults keep the words players and operators have always been
// shown for them, whichever parser found them. expat says what went wrong; the
// words say where: in which kind of markup the fault lies, read from the bytes
// before it. Only the last kilobyte is looked at: that much is always still in
// the parser's buffer, however the text was cut into pieces.
std::string describe(XML_Parser parser, XML_Error code, bool root_started) {
    switch (code) {
    case XML_ERROR_NO_MEMORY: return "Could not allocate memory";
    case XML_ERROR_TAG_MISMATCH: return "Start-end tags mismatch";
    // The text ended: inside the root it is a root never closed.
    case XML_ERROR_NO_ELEMENTS: return root_started ? "Start-end tags mismatch" : "No document element found";
    case XML_ERROR_UNCLOSED_CDATA_SECTION: return "Error parsing CDATA section";
    default: break;
    }
    // Found in an attribute's value once the whole tag was read: the parser
    // points at the tag.
    const bool in_a_value = code == XML_ERROR_UNDEFINED_ENTITY || code == XML_ERROR_RECURSIVE_ENTITY_REF ||
                            code == XML_ERROR_BINARY_ENTITY_REF || code == XML_ERROR_ATTRIBUTE_EXTERNAL_ENTITY_REF ||
                            code == XML_ERROR_BAD_CHAR_REF || code == XML_ERROR_DUPLICATE_ATTRIBUTE;
    int offset = 0, size = 0;
    const char *buffer = XML_GetInputContext(parser, &offset, &size);
    if (!buffer || offset < 0 || offset > size) return "Error parsing PCDATA section";
    constexpr int look_back = 1024;
    const int from = offset > look_back ? offset - look_back : 0;
    const std::string_view before(buffer + from, static_cast<std::size_t>(offset - from));
    const std::string_view at(buffer + offset, static_cast<std::size_t>(size - offset));
    // The markup the fault is in starts at the last '<' with no '>' after it,
    // or at the fault itself; past a '>' the fault is in the text between tags.
    const std::size_t open = before.find_last_of('<');
    const std::size_t close = before.find_last_of('>');
    std::string_view markup;
    std::size_t fault = 0;  // where in `markup` the fault is
    if (open != std::string_view::npos && (close == std::string_view::npos || close < open)) {
        markup = std::string_view(buffer + from + open, before.size() - open + at.size());
        fault = before.size() - open;
    } else if (starts_with(at, "<")) {
        markup = at;
    } else {
        return "Error parsing PCDATA section";
    }
    if (starts_with(markup, "<!--")) return "Error parsing comment";
    if (starts_with(markup, "<![CDATA[")) return "Error parsing CDATA section";
    if (starts_with(markup, "<!")) return "Error parsing document type declaration";
    if (starts_with(markup, "<?")) return "Error parsing document declaration/processing instruction";
    if (starts_with(markup, "</")) return "Error parsing end element tag";
    const unsigned char first = markup.size() > 1 ? static_cast<unsigned char>(markup[1]) : 0;
    if (!(first == ':' || first == '_' || first >= 0x80 || static_cast<unsigned>((first | 0x20) - 'a') < 26u))
        return "Could not determine tag type";
    if (in_a_value) return "Error parsing element attribute";
    // Within the name: the tag; after the space that ends it: its attributes.
    std::size_t name_end = 1;
    while (name_end < fault && !is_space(markup[name_end]) && markup[name_end] != '/' && markup[name_end] != '>')
        ++name_end;
    return name_end < fault && is_space(markup[name_end]) ? "Error parsing element attribute"
                                                           : "Error parsing start element tag";
}

}  // namespace

struct ListParser::State {
    OnRoot on_root;
    OnEntry on_entry;
    XML_Parser parser = nullptr;
    std::size_t depth = 0;
    std::size_t entries = 0;
    bool root_started = false;
    bool timestamp_element = false;
    bool ended = false;
    // A DTD may declare entities; a list never needs one, and one that expands
    // into itself is a way to take the player's memory.
    bool entity_declared = false;
    std::exception_ptr thrown;
    std::string error;
    // Where the last piece of the text expat reported began, and how much it was given.
    XML_Index reported = 0;
    std::uint64_t fed = 0;

    // expat holds a piece of markup (a tag with its attributes, a comment)
    // until it is whole. No list needs one beyond this, and a server that never
    // ends one would have the launcher hold all of it.
    static constexpr std::uint64_t longest_markup = std::uint64_t{16} << 20;
    static void XMLCALL text(void *data, const XML_Char *, int) { static_cast<State *>(data)->report(); }
    static void XMLCALL comment(void *data, const XML_Char *) { static_cast<State *>(data)->report(); }
    void report() { reported = XML_GetCurrentByteIndex(parser); }

    static void XMLCALL start(void *data, const XML_Char *name, const XML_Char **attributes) {
        auto &state = *static_cast<State *>(data);
        state.report();
        if (std::strcmp(name, "timestamp") == 0) state.timestamp_element = true;
        const std::size_t depth = state.depth++;
        try {
            if (depth == 0) {
                state.root_started = true;
                if (state.on_root) state.on_root(ListElement(name, attributes));
            } else if (depth == 1 && state.on_entry) {
                state.on_entry(ListElement(name, attributes), state.entries++);
            }
        } catch (...) {
            state.thrown = std::current_exception();
            XML_StopParser(state.parser, XML_FALSE);
        }
    }
    static void XMLCALL end(void *data, const XML_Char *) {
        auto &state = *static_cast<State *>(data);
        state.report();
        --state.depth;
    }
    static void XMLCALL entity(void *data, const XML_Char *, int, const XML_Char *, int, const XML_Char *,
                               const XML_Char *, const XML_Char *, const XML_Char *) {
        auto &state = *static_cast<State *>(data);
        state.entity_declared = true;
        XML_StopParser(state.parser, XML_FALSE);
    }

    void parse(const char *bytes, std::size_t size, bool last) {
        if (!error.empty() || ended) return;
        ended = last;
        // In pieces, so that markup too long is found however the text was cut.
        constexpr std::size_t piece = std::size_t{1} << 20;
        do {
            const std::size_t now = size < piece ? size : piece;
            const bool final = last && now == size;
            if (XML_Parse(parser, bytes, static_cast<int>(now), final ? XML_TRUE : XML_FALSE) != XML_STATUS_OK) {
                if (thrown) std::rethrow_exception(std::exchange(thrown, nullptr));
                error = entity_declared ? "Error parsing document type declaration"
                                        : describe(parser, XML_GetErrorCode(parser), root_started);
                return;
            }
            bytes += now;
            size -= now;
            fed += now;
            if (fed - static_cast<std::uint64_t>(reported) > longest_markup) {
                error = "Could not allocate memory";
                return;
            }
        } while (size > 0);
    }
};

ListParser::ListParser(OnRoot on_root, OnEntry on_entry) : state_(std::make_unique<State>()) {
    state_->on_root = std::move(on_root);
    state_->on_entry = std::move(on_entry);
    // UTF-8 whatever the declaration says: lists are written in it, and were
    // always read so.
    state_->parser = XML_ParserCreate("UTF-8");
    if (!state_->parser) throw std::bad_alloc();
    XML_SetUserData(state_->parser, state_.get());
    XML_SetElementHandler(state_->parser, &State::start, &State::end);
    XML_SetEntityDeclHandler(state_->parser, &State::entity);
    XML_SetCharacterDataHandler(state_->parser, &State::text);
    XML_SetCommentHandler(state_->parser, &State::comment);
}

ListParser::~ListParser() { XML_ParserFree(state_->parser); }

void ListParser::feed(std::string_view bytes) {
    if (!bytes.empty()) state_->parse(bytes.data(), bytes.size(), false);
}

void ListParser::finish() { state_->parse("", 0, true); }

const std::string &ListParser::error() const { return state_->error; }

bool ListParser::has_timestamp_element() const { return state_->timestamp_element; }

}  // namespace protocol
