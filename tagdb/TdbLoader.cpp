#include "tagdb/TdbLoader.h"

#include "core/kcl/Kcl_Compiler.h"
#include "core/kcl/Kest_Exception.h"

#include <algorithm>
#include <climits>
#include <fstream>

namespace fs = std::filesystem;

namespace {

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && isTdbSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isTdbSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

bool startsWithNoCase(std::string_view s, std::string_view head)
{
    if (s.size() < head.size())
        return false;
    for (size_t i = 0; i < head.size(); ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != head[i])
            return false;
    }
    return true;
}

int lineEndsBefore(std::string_view text, size_t pos)
{
    return int(std::count(text.begin(), text.begin() + ptrdiff_t(pos), '\n'));
}

// The readers take int lengths: a longer file is not read at all (nor is
// anything but a plain file: a folder or a device never ends well).
bool openText(const fs::path& path, std::ifstream& in)
{
    std::error_code ec;
    if (!fs::is_regular_file(path, ec))
        return false;
    const uintmax_t size = fs::file_size(path, ec);
    if (ec || size > uintmax_t(INT_MAX))
        return false;
    in.open(path, std::ios::binary);
    return bool(in);
}

} // namespace

kest::Value TdbLoader::load(TagDB& db, std::string_view segment, const std::string& path)
{
    kest::Kcl_Compiler compiler;
    TdbLoader loader(db, segment, compiler);
    loader.loadFile(fs::path(path));
    return loader.errors_;
}

TdbLoader::TdbLoader(TagDB& db, std::string_view segment, kest::Kcl_Compiler& compiler)
    : db_(db)
    , segment_(segment)
    , compiler_(compiler)
    , errors_(kest::Value::makeList(16))
{}

void TdbLoader::loadFile(const fs::path& path)
{
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec).lexically_normal();
    std::ifstream in;
    if (ec || !openText(absolute, in))
        return;
    fs::path canonical = fs::canonical(absolute, ec);
    if (ec)
        canonical = absolute;
    paths_.push_back(absolute.string());
    canonical_.push_back(canonical);

    // A line that begins with anything but white space starts the next
    // statement; all other lines, blank ones too, continue the current one
    // with their line ends. Only one statement is held at a time. The CR of
    // a CR LF line end needs no care: it is white space to the trimming and
    // ignored by the Kcl reader.
    std::string line;
    std::string text;
    int statementLine = 1;
    for (int n = 1; std::getline(in, line); ++n) {
        if (n == 1 && line.starts_with("\xEF\xBB\xBF"))
            line.erase(0, 3); // an editor's byte order mark is not part of the first name
        if (!text.empty() && !line.empty() && !isTdbSpace(line.front())) {
            statement(text, statementLine);
            text.clear();
            statementLine = n;
        }
        text += line;
        text += '\n';
    }
    if (!text.empty())
        statement(text, statementLine);

    paths_.pop_back();
    canonical_.pop_back();
}

void TdbLoader::statement(std::string_view text, int line)
{
    const std::string_view t = trimmed(text);
    if (t.empty() || t.starts_with("//"))
        return;
    if (startsWithNoCase(t, "#include")) {
        const std::string_view rest = trimmed(t.substr(8));
        if (rest.size() >= 2 && rest.front() == '"' && rest.back() == '"' &&
            rest.find('\n') == std::string_view::npos) {
            include(rest.substr(1, rest.size() - 2), line);
            return;
        }
    }
    definition(text, line);
}

void TdbLoader::include(std::string_view name, int line)
{
    const fs::path file{std::string(name)};
    const std::string shortName = file.filename().string();
    if (file.is_absolute()) {
        report(line, "Illegal path: " + shortName);
        return;
    }
    const fs::path target = (fs::path(paths_.back()).parent_path() / file).lexically_normal();
    std::error_code ec;
    if (!fs::exists(target, ec)) {
        report(line, "File not found: " + shortName);
        return;
    }
    fs::path canonical = fs::canonical(target, ec);
    if (ec)
        canonical = target;
    if (std::find(canonical_.begin(), canonical_.end(), canonical) != canonical_.end()) {
        report(line, "Include cycle: " + shortName);
        return;
    }
    loadFile(target);
}

void TdbLoader::definition(std::string_view text, int line)
{
    const size_t assign = text.find(":=");
    if (assign == std::string_view::npos || assign == 0) {
        report(line, "Malformed definition");
        return;
    }
    // Tags only when the first "}" after a "{" stands before ":=": a map
    // value without tags has its braces behind it, and brackets or a lone "{"
    // in front of it are part of the name.
    const size_t open = text.find('{', 1);
    const size_t close = open < assign ? text.find('}', open) : std::string_view::npos;
    const bool hasTags = close < assign;

    TagDB::Variant variant;
    bool keep = true;
    if (hasTags) {
        const std::string_view tagText = text.substr(open, close - open + 1);
        keep = readTags(tagText, line + lineEndsBefore(text, open), variant.filters);
    }
    // A value with an error is reported even when the tags already failed,
    // so that one pass over a file shows all of its faults.
    if (!readValue(text.substr(assign + 2), line + lineEndsBefore(text, assign), variant.value) || !keep)
        return;
    const std::string_view name = trimmed(text.substr(0, hasTags ? open : assign));
    db_.insert(segment_, name, std::move(variant));
}

// False when the tag text is no literal at all: a definition whose filters
// are unknown would apply to every device, so it is dropped. Any other
// fault leaves out only what it concerns.
bool TdbLoader::readTags(std::string_view text, int line, TagDB::Filters& filters)
{
    auto known = tagReadings_.find(text);
    if (known == tagReadings_.end()) {
        kest::Value tags;
        try {
            tags = compiler_.parseLiteral(text.data(), int(text.size()));
        } catch (const kest::Parse_Error& e) {
            reportParseError(e, line);
            return false;
        }
        TagReading reading;
        reading.isMap = tags.isMap();
        const kest::Value names = tags.keys(); // ascending; null for no map
        for (int i = 1; i <= names.size(); ++i) {
            const kest::Value name = names.at(i);
            const kest::Value filter = tags.get(name);
            const std::string_view tag(name.chars(), size_t(name.size()));
            if (filter.isString())
                reading.filters.emplace(tag, TagFilter::parse(std::string_view(filter.chars(), size_t(filter.size()))));
            else
                reading.notStrings.emplace_back(tag);
        }
        known = tagReadings_.emplace(std::string(text), std::move(reading)).first;
    }
    const TagReading& reading = known->second;
    if (!reading.isMap)
        report(line, "Expected tags");
    for (const std::string& tag : reading.notStrings)
        report(line, "Expected string for tag '" + tag + "'");
    filters = reading.filters;
    return true;
}

bool TdbLoader::readValue(std::string_view text, int line, kest::Value& value)
{
    try {
        if (trimmed(text).starts_with("function"))
            value = compiler_.compileFunction(text.data(), int(text.size()));
        else
            value = compiler_.parseLiteral(text.data(), int(text.size()));
    } catch (const kest::Parse_Error& e) {
        reportParseError(e, line);
        return false;
    }
    return true;
}

// The error's line within the text counted from the file line where the text
// begins. An error that belongs to the whole text (an empty value, a text that
// is no function definition) comes with line 0: it is put on the text's first
// line, not on the line before it.
void TdbLoader::reportParseError(const kest::Parse_Error& error, int firstLine)
{
    report(std::max(error.position().line, 1) + firstLine - 1, std::string_view(error.what(), error.length()));
}

// "<absolute path>:<line> <what>".
void TdbLoader::report(int line, std::string_view what)
{
    std::string message = paths_.back();
    message += ':';
    message += std::to_string(line);
    message += ' ';
    message += what;
    errors_.append(kest::Value::makeString(message.data(), int(message.size())), true);
}

kest::Value TagDB::loadFile(std::string_view segment, const std::string& path)
{
    return TdbLoader::load(*this, segment, path);
}
