#include "engine/core/ContentJson.h"

#include <algorithm>
#include <vector>

namespace hf {

namespace {

// Builds the tree as the parser reports it, one level per open array or object, keeping the JSON
// path of the value being read so that every limit names where it was crossed. Duplicate keys are
// found by the object being built (a map), so the whole read stays linear in the text.
class Builder {
public:
    Builder(std::string_view text, const std::string& file) : text_(text), file_(file) {}

    Json root;

    bool null() { return Put(Json()); }
    bool boolean(bool v) { return Put(Json(v)); }
    bool number_integer(Json::number_integer_t v) { return Put(Json(v)); }
    bool number_unsigned(Json::number_unsigned_t v) { return Put(Json(v)); }
    bool number_float(Json::number_float_t v, const std::string&) { return Put(Json(v)); }
    bool string(std::string& v) { return Put(Json(std::move(v))); }
    bool binary(Json::binary_t&) { return Put(Json()); }  // not produced by JSON text

    bool start_object(size_t) { return Open(Json::object()); }
    bool start_array(size_t) { return Open(Json::array()); }
    bool end_object() { return Close(); }
    bool end_array() { return Close(); }

    bool key(std::string& k) {
        Level& l = levels_.back();
        if (l.node->contains(k)) Fail("the key \"" + k + "\" appears twice", &k);
        Count(l, &k);
        segments_.back() = k;
        slot_ = &(*l.node)[k];
        return true;
    }

    template <class Exception>
    bool parse_error(size_t byte, const std::string&, const Exception& e) {
        // The parser counts bytes read; the fault is at the last one it read.
        size_t pos = std::min(byte > 0 ? byte - 1 : 0, text_.size());
        size_t line = 1, column = 1;
        for (size_t i = 0; i < pos; ++i) {
            if (text_[i] == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
        std::string what = e.what();
        if (e.id == 406) {  // a number the parser could not hold
            size_t quote = what.find('\'');
            std::string number = quote == std::string::npos ? what : what.substr(quote + 1, what.size() - quote - 2);
            throw ContentError(file_, Path(), "the number " + number + " is out of range (line " +
                                                         std::to_string(line) + ", column " + std::to_string(column) + ")");
        }
        size_t at = what.find("parse error");
        size_t colon = at == std::string::npos ? std::string::npos : what.find(": ", at);
        std::string detail = colon == std::string::npos ? what : what.substr(colon + 2);
        throw ContentError(file_, "",
                           "malformed JSON at line " + std::to_string(line) + ", column " + std::to_string(column) +
                               ": " + detail);
    }

private:
    struct Level {
        Json* node;
        size_t entries = 0;
    };

    // The path of the value now being read.
    std::string Path() const {
        std::string p;
        for (const std::string& s : segments_) {
            p += '/';
            p += s;
        }
        return p;
    }

    [[noreturn]] void Fail(const std::string& reason, const std::string* key) const {
        std::string p = Path();
        // A key not yet taken in: this level's segment still names the entry before it.
        if (key) p = p.substr(0, p.rfind('/')) + "/" + *key;
        throw ContentError(file_, p, reason);
    }

    void Count(Level& l, const std::string* key) {
        if (++l.entries > JsonLimits::kMaxEntries)
            Fail("more than " + std::to_string(JsonLimits::kMaxEntries) + " entries in one array or object", key);
    }

    // Where the next value goes: the root, the next element of an array, or the slot of the key read.
    Json* Next() {
        if (++values_ > JsonLimits::kMaxValues)
            Fail("more than " + std::to_string(JsonLimits::kMaxValues) + " values in one file", nullptr);
        if (levels_.empty()) return &root;
        Level& l = levels_.back();
        if (l.node->is_array()) {
            segments_.back() = std::to_string(l.entries);
            Count(l, nullptr);
            l.node->push_back(Json());
            return &l.node->back();
        }
        return slot_;
    }

    bool Put(Json&& v) {
        *Next() = std::move(v);
        return true;
    }

    bool Open(Json&& container) {
        Json* at = Next();
        if (levels_.size() >= JsonLimits::kMaxDepth)
            Fail("arrays and objects nested deeper than " + std::to_string(JsonLimits::kMaxDepth) + " levels", nullptr);
        *at = std::move(container);
        levels_.push_back({at});
        segments_.emplace_back();
        return true;
    }

    bool Close() {
        levels_.pop_back();
        segments_.pop_back();
        return true;
    }

    std::string_view text_;
    const std::string& file_;
    std::vector<Level> levels_;
    std::vector<std::string> segments_;  // one per open level: the key or index being read in it
    Json* slot_ = nullptr;
    size_t values_ = 0;
};

}  // namespace

Json ParseContentJson(std::string_view text, const std::string& file) {
    if (text.size() > JsonLimits::kMaxBytes)
        throw ContentError(file, "", std::to_string(text.size()) + " bytes, more than the " +
                                         std::to_string(JsonLimits::kMaxBytes) + " a content file may have");
    Builder b(text, file);
    Json::sax_parse(text, &b, nlohmann::detail::input_format_t::json, /*strict*/ true, /*ignore_comments*/ true);
    return std::move(b.root);
}

}  // namespace hf
