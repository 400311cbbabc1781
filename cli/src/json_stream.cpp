/*
 * Reads bytes from a file, standard input or memory and turns JSON text into events without
 * building a tree. ByteSource hands out bytes and keeps the line and offset; SourceIterator feeds
 * them to the nlohmann SAX parser through a FeedState it shares with EventAdapter, which passes
 * the parser's callbacks on as JsonEvents. PointsCollector and FieldCapture are state machines
 * driven by Open, Scalar and Close calls, which must come in document order and properly nested.
 * ParseJsonEvents parses one value and then has ExpectEnd check that nothing but blanks follows.
 */
#include "json_stream.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "messages.hpp"

namespace falvoret_cli {

namespace {

// The most bytes one read asks for, and the size of the buffer, whatever the length of the input.
constexpr std::size_t kChunk = 64 * 1024;

}  // namespace

ByteSource::ByteSource(const std::string& path) {
    if (path == "-") {
        name_ = "<stdin>";
        fd_ = STDIN_FILENO;
    } else {
        name_ = path;
        fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) throw InputError(path + ": cannot open: " + std::strerror(errno));
        // Set for a file opened here and not for standard input, which the destructor therefore
        // leaves open.
        ownsFd_ = true;
    }
    struct stat info {};
    if (fstat(fd_, &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            // A constructor that throws gets no destructor call, so the descriptor has to be
            // closed by hand here.
            if (ownsFd_) close(fd_);
            throw InputError(name_ + ": is a directory");
        }
        regular_ = S_ISREG(info.st_mode);
        // A pipe or terminal has no meaningful st_size, so the size is taken from regular files
        // alone.
        if (regular_) size_ = static_cast<uint64_t>(info.st_size);
    }
    buffer_.reset(new char[kChunk]);
}

// Reads bytes the caller holds. They are viewed, not copied, so they must outlive the source. Line
// and offset start at the caller's values, so a place within one line of a file is reported as a
// place in the whole file.
ByteSource::ByteSource(std::string_view text, std::string name, int line, uint64_t offset)
    : name_(std::move(name)),
      at_(text.data()),
      end_(text.data() + text.size()),
      memory_(true),
      line_(line),
      lastLine_(line),
      tokenLine_(line),
      offset_(offset) {}

ByteSource::~ByteSource() {
    if (ownsFd_) close(fd_);
}

// Loads the next chunk over the old one, so it is called once at_ has reached end_. Returns false
// at the end, and remembers it in eof_ so that a terminal is not asked again after its end of
// input.
bool ByteSource::Refill() {
    if (memory_ || eof_) return false;
    for (;;) {
        const ssize_t got = read(fd_, buffer_.get(), kChunk);
        // A signal that interrupts the read before any byte came is no failure; the read is simply
        // repeated.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            // Saved first, because building the message may change errno.
            const int error = errno;
            if (error == EISDIR) throw InputError(name_ + ": is a directory");
            throw InputError(name_ + ": cannot read: " + std::strerror(error));
        }
        if (got == 0) {
            eof_ = true;
            return false;
        }
        at_ = buffer_.get();
        end_ = at_ + got;
        break;
    }
    if (!started_) {
        started_ = true;
        // A byte order mark is dropped at the very start of the input, yet its three bytes count
        // in offset_, which stays a true file position. When the chunk held nothing else the next
        // one is loaded, so that true still means there is a byte to read.
        if (end_ - at_ >= 3 && std::memcmp(at_, "\xEF\xBB\xBF", 3) == 0) {
            at_ += 3;
            offset_ += 3;
            if (at_ == end_) return Refill();
        }
    }
    return true;
}

// A line may span several chunks, so pieces are appended until a newline or the end. The result is
// false when no byte was left: an empty line gives true with empty text, and a last line without a
// newline is still returned.
bool ByteSource::ReadLine(std::string* line) {
    line->clear();
    bool any = false;
    for (;;) {
        if (at_ == end_ && !Refill()) break;
        any = true;
        const auto* newline = static_cast<const char*>(std::memchr(at_, '\n', static_cast<std::size_t>(end_ - at_)));
        const char* stop = newline ? newline : end_;
        line->append(at_, stop);
        offset_ += static_cast<uint64_t>(stop - at_);
        at_ = stop;
        if (newline) {
            // The newline is taken and counted but not stored; lastLine_ keeps the number of the
            // line it ended.
            ++at_;
            ++offset_;
            lastLine_ = line_;
            ++line_;
            break;
        }
    }
    // Drops the carriage return of a CRLF ending, which offset_ has already counted.
    if (!line->empty() && line->back() == '\r') line->pop_back();
    return any;
}

// Appends to `out` without clearing it, beginning with the bytes still in the buffer. The offset
// moves on, the line number does not.
void ByteSource::ReadAll(std::string* out) {
    while (at_ != end_ || Refill()) {
        out->append(at_, end_);
        offset_ += static_cast<uint64_t>(end_ - at_);
        at_ = end_;
    }
}

// Tells whether input can be taken without blocking, waiting up to waitMs milliseconds for it.
// Buffered bytes, memory, regular files and a reached end are ready at once. A closed pipe counts
// as ready as well, since poll reports the hang-up; a timeout or a poll error gives false.
bool ByteSource::Ready(int waitMs) {
    if (at_ != end_ || memory_ || regular_ || eof_) return true;
    pollfd watch{fd_, POLLIN, 0};
    return poll(&watch, 1, waitMs) > 0;
}

// Words for the "got ..." part of a message: an array with count 3 reads "an array of 3 values". A
// float is shown by its source text, so 1e400 appears as written and not as infinity.
std::string Describe(const ValueInfo& value) {
    switch (value.kind) {
        case ValueInfo::Null: return "null";
        case ValueInfo::Bool: return value.boolean ? "true" : "false";
        case ValueInfo::Integer: return std::to_string(value.integer);
        case ValueInfo::Unsigned: return std::to_string(value.unsignedInteger);
        case ValueInfo::Float: return Excerpt(value.text);
        case ValueInfo::String: return "the string " + Quoted(value.text);
        case ValueInfo::Array:
            if (value.count == 0) return "an empty array";
            return "an array of " + std::to_string(value.count) + (value.count == 1 ? " value" : " values");
        case ValueInfo::Object: return "an object";
    }
    return "a value";
}

// Picks the coordinate rule by the kind the parser reported. Other kinds are refused by
// description, so true gives "expected an integer, got true"; `number` is written on success
// alone.
std::string CoordinateFromValue(const ValueInfo& value, int32_t* number) {
    switch (value.kind) {
        case ValueInfo::Integer: return CoordinateFromInteger(value.integer, number);
        case ValueInfo::Unsigned: return CoordinateFromUnsigned(value.unsignedInteger, number);
        case ValueInfo::Float: return CoordinateFromFloat(value.real, value.text, number);
        default: return "expected an integer, got " + Describe(value);
    }
}

namespace {

// What the parser is fed, beside the source: a number the parser would
// refuse for lying beyond double's range (1e400) is fed as a zero of the
// same length and handed over as the infinity it reads as, with its text,
// so that the reader that asked decides what such a number means.
struct FeedState {
    ByteSource* source = nullptr;
    std::string number;       // a number being fed instead of the source's bytes
    // The next byte of `number` to feed. Both are reset once the last byte is taken, which sends
    // reading back to the source.
    std::size_t fed = 0;
    // Quotes and backslashes are followed so that digits inside a string are not taken for the
    // start of a number.
    bool inString = false;
    bool escaped = false;
    bool inWord = false;      // inside a literal or number read from the source
    bool replaced = false;    // the last number fed stood for `raw`
    std::string raw;
};

bool NumberChar(int c) { return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'; }

// Feeds the parser from a ByteSource; a NUL byte ends the read with its place
// (the parser would take it for the end of the text).
class SourceIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    // The position lives behind the pointer and not in the iterator, so copies the parser makes
    // share it.
    explicit SourceIterator(FeedState* state) : state_(state) {}
    reference operator*() const {
        FeedState& s = *state_;
        // Dereferencing again gives the same byte: a number that has started already sits in
        // `number`, and this branch serves it, while other bytes are peeked at without being
        // taken.
        if (s.fed < s.number.size()) return s.number[s.fed];
        const int c = s.source->Peek();
        if (c == 0) {
            throw JsonSyntaxError{s.source->Line(), "NUL byte at byte offset " + std::to_string(s.source->Offset())};
        }
        // Digits inside a word do not start a number: in a malformed "tru3" the 3 is fed as it
        // stands and left for the parser to refuse.
        if (!s.inString && !s.inWord && (c == '-' || (c >= '0' && c <= '9'))) return StartNumber();
        byte_ = static_cast<char>(c);
        return byte_;
    }
    SourceIterator& operator++() {
        FeedState& s = *state_;
        // The source has already moved past a number that is being fed, so just the index advances
        // here and the source stays put.
        if (s.fed < s.number.size()) {
            if (++s.fed == s.number.size()) {
                s.number.clear();
                s.fed = 0;
            }
            return *this;
        }
        const int c = s.source->Peek();
        if (s.inString) {
            // The byte after a backslash is stepped over whatever it is, so an escaped quote does
            // not end the string.
            if (s.escaped) {
                s.escaped = false;
            } else if (c == '\\') {
                s.escaped = true;
            } else if (c == '"') {
                s.inString = false;
            }
        } else {
            s.inString = c == '"';
            s.inWord = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || NumberChar(c);
        }
        s.source->Advance();
        return *this;
    }
    SourceIterator operator++(int) {
        SourceIterator before = *this;
        ++*this;
        return before;
    }
    // The end iterator is the one with a null state, so two iterators are equal when both are at
    // the end or neither is. That is enough for the parser, which compares against the end.
    bool operator==(const SourceIterator& other) const { return AtEnd() == other.AtEnd(); }
    bool operator!=(const SourceIterator& other) const { return !(*this == other); }

private:
    bool AtEnd() const {
        if (state_ == nullptr) return true;
        // Bytes of a number may still wait when the source has run dry: for the text 12 the source
        // is at its end before the 1 is fed.
        return state_->fed >= state_->number.size() && state_->source->Peek() == ByteSource::kEnd;
    }

    // Reads the number that starts here whole, and feeds it as it is or, when
    // it lies beyond double's range, as a zero of its length.
    const char& StartNumber() const {
        FeedState& s = *state_;
        std::string token;
        for (int c = s.source->Peek(); c != ByteSource::kEnd && NumberChar(c); c = s.source->Peek()) {
            token += static_cast<char>(c);
            s.source->Advance();
        }
        s.number = token;
        s.fed = 0;
        // The largest double is about 1.8e308, so without an exponent a number needs at least 309
        // digits to overflow. Shorter plain numbers skip the strtod call.
        const bool mayOverflow = token.size() > 300 || token.find_first_of("eE") != std::string::npos;
        if (mayOverflow && token.size() >= 3 && std::isinf(std::strtod(token.c_str(), nullptr))) {
            // 1e400 has five characters and becomes 0.000. The decimal point makes the parser
            // report a float, so number_float runs and can put the written text back.
            s.number = "0." + std::string(token.size() - 2, '0');
            s.replaced = true;
            s.raw = std::move(token);
        }
        return s.number[0];
    }

    FeedState* state_;
    mutable char byte_ = 0;
};

// The parser's callbacks, turned into JsonEvents with lines, offsets and a
// depth limit. Stops the parser once a top-level array or object closes.
class EventAdapter : public nlohmann::json_sax<Json> {
public:
    EventAdapter(ByteSource& source, JsonEvents& events, std::size_t maxDepth, FeedState& feed)
        : source_(source), events_(events), maxDepth_(maxDepth), feed_(feed) {}

    bool null() override { return Scalar(ValueInfo{}); }
    bool boolean(bool value) override {
        ValueInfo info;
        info.kind = ValueInfo::Bool;
        info.boolean = value;
        return Scalar(info);
    }
    // The parser calls this for negative integers and number_unsigned for the others; an integer
    // beyond 64 bits arrives in number_float instead.
    bool number_integer(number_integer_t value) override {
        ValueInfo info;
        info.kind = ValueInfo::Integer;
        info.integer = value;
        return Scalar(info);
    }
    bool number_unsigned(number_unsigned_t value) override {
        ValueInfo info;
        info.kind = ValueInfo::Unsigned;
        info.unsignedInteger = value;
        return Scalar(info);
    }
    bool number_float(number_float_t value, const string_t& raw) override {
        ValueInfo info;
        info.kind = ValueInfo::Float;
        info.real = value;
        info.text = raw;
        // The parser saw zeros here, so the written text and an infinity of its sign replace what
        // it read. Clearing the flag keeps the next float untouched.
        if (feed_.replaced) {
            feed_.replaced = false;
            info.text = std::move(feed_.raw);
            info.real = info.text[0] == '-' ? -HUGE_VAL : HUGE_VAL;
        }
        return Scalar(info);
    }
    bool string(string_t& value) override {
        ValueInfo info;
        info.kind = ValueInfo::String;
        // The parser hands over a string it no longer needs, so its bytes are moved and not
        // copied.
        info.text = std::move(value);
        return Scalar(info);
    }
    bool binary(binary_t&) override { return true; }  // never produced from JSON text
    bool start_object(std::size_t) override { return Open(false); }
    bool key(string_t& key) override {
        events_.Key(key, source_.Offset());
        return true;
    }
    bool end_object() override { return Close(); }
    bool start_array(std::size_t) override { return Open(true); }
    bool end_array() override { return Close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) override {
        failed_ = true;
        // The parser has taken the byte it objects to, and if that was a newline Line() is already
        // one further; LastLine() names the line the byte was on. At the end of the input the line
        // reached is the right one.
        errorLine_ = source_.Peek() == ByteSource::kEnd ? source_.Line() : source_.LastLine();
        // Drop the library's "[json.exception.parse_error.101] parse error at
        // line 1, column 5: " prefix; the place is given in our own terms.
        reason_ = error.what();
        const std::string::size_type at = reason_.find(" parse error at line ");
        // Without a place in the message the cut falls after the bracketed identifier. Both
        // separators are two characters long, hence the common +2 below.
        const std::string::size_type cut = at != std::string::npos ? reason_.find(": ", at) : reason_.find("] ");
        if (cut != std::string::npos) reason_ = reason_.substr(cut + 2);
        // The parser quotes the bytes it last read, which may be binary or
        // a whole runaway token.
        reason_ = Excerpt(reason_, 160);
        return false;
    }

    bool Failed() const { return failed_; }
    bool RootClosed() const { return rootClosed_; }
    JsonSyntaxError Error() const { return {errorLine_, "invalid JSON: " + reason_}; }

private:
    bool Scalar(const ValueInfo& value) {
        events_.Scalar(value, source_.TokenLine(), source_.Offset());
        return true;
    }
    bool Open(bool isArray) {
        // Counted before the event is passed on, so a consumer sees at most maxDepth_ open levels:
        // with a limit of 2, "[[[" throws at the third bracket.
        if (++depth_ > maxDepth_) {
            throw JsonSyntaxError{source_.TokenLine(),
                                  "nesting deeper than " + std::to_string(maxDepth_) + " levels"};
        }
        events_.Open(isArray, source_.TokenLine());
        return true;
    }
    // Returning false stops the parser before it reads past the closing bracket, leaving the
    // source right behind the value. failed_ stays false, so ParseJsonValue does not take this
    // stop for an error.
    bool Close() {
        events_.Close(source_.Offset());
        if (--depth_ > 0) return true;
        rootClosed_ = true;
        return false;  // the caller checks what follows
    }

    ByteSource& source_;
    JsonEvents& events_;
    std::size_t maxDepth_;
    FeedState& feed_;
    std::size_t depth_ = 0;
    bool failed_ = false;
    bool rootClosed_ = false;
    int errorLine_ = 1;
    std::string reason_;
};

}  // namespace

void ParseJsonEvents(ByteSource& source, JsonEvents& events, std::size_t maxDepth) {
    ParseJsonValue(source, events, maxDepth);
    ExpectEnd(source);
}

void ParseJsonValue(ByteSource& source, JsonEvents& events, std::size_t maxDepth) {
    // The parser would step over a byte order mark at the start of what it
    // is given, which for a line or a piece of a file is no start of a text.
    if (source.Peek() == 0xEF) {
        throw JsonSyntaxError{source.Line(), "invalid JSON: a byte order mark (or a byte that starts no value)"};
    }
    FeedState feed;
    feed.source = &source;
    EventAdapter adapter(source, events, maxDepth, feed);
    // The result is not used, since false also comes from the stop after a closed root; Failed()
    // tells the two apart. The final true asks for strict parsing: a top-level number, string or
    // word must be followed by the end of the input, while an array or object ends the parse
    // before that check.
    Json::sax_parse(SourceIterator(&feed), SourceIterator(nullptr), &adapter, Json::input_format_t::json, true);
    if (adapter.Failed()) throw adapter.Error();
}

void ExpectEnd(ByteSource& source) {
    for (;;) {
        const int c = source.Peek();
        if (c == ByteSource::kEnd) return;
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            source.Advance();
            continue;
        }
        // The place is kept before the stray bytes are taken, because taking them moves it.
        const int line = source.Line();
        const uint64_t offset = source.Offset();
        if (c == 0) throw JsonSyntaxError{line, "NUL byte at byte offset " + std::to_string(offset)};
        std::string stray;
        // At most 24 bytes are quoted; "..." is added when more follow.
        while (stray.size() < 24 && source.Peek() != ByteSource::kEnd) {
            stray += static_cast<char>(source.Peek());
            source.Advance();
        }
        throw JsonSyntaxError{line, "unexpected data after the JSON value at byte offset " + std::to_string(offset) +
                                        ": " + Escaped(stray) + (source.Peek() != ByteSource::kEnd ? "..." : "")};
    }
}

// Copies the bytes of one value unchanged, finding its end by counting brackets and following
// strings. The grammar is not checked: "[1}" ends at the brace just as "[1]" ends at its bracket.
// `text` must come in empty, because its having content is what says that the value has begun.
void ReadValueText(ByteSource& source, std::string* text) {
    const auto blank = [](int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (blank(source.Peek())) source.Advance();
    std::size_t depth = 0;
    bool inString = false;
    for (;;) {
        const int c = source.Peek();
        if (c == ByteSource::kEnd) {
            // A bare number or word may end with the input; an open string or bracket may not, nor
            // may an input with no value in it.
            if (depth == 0 && !inString && !text->empty()) return;
            throw JsonSyntaxError{source.Line(), "invalid JSON: the input ends inside a value"};
        }
        if (inString) {
            text->push_back(static_cast<char>(c));
            source.Advance();
            // The byte after a backslash is copied along with it, so an escaped quote does not
            // close the string.
            if (c == '\\') {
                const int next = source.Peek();
                // Back at the top, the same end is met again and reported as an input that ends
                // inside a value.
                if (next == ByteSource::kEnd) continue;
                text->push_back(static_cast<char>(next));
                source.Advance();
            } else if (c == '"') {
                inString = false;
                if (depth == 0) return;
            }
            continue;
        }
        // Outside brackets, with something copied, this is a number or word, and a separator ends
        // it. The separator stays in the source: from "12," the 12 is copied and the comma is left
        // for the caller.
        if (depth == 0 && !text->empty() && (c == ',' || c == ']' || c == '}' || blank(c))) return;
        text->push_back(static_cast<char>(c));
        source.Advance();
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            ++depth;
        } else if (c == ']' || c == '}') {
            // Zero is tested first so that a closing bracket with nothing open does not wrap the
            // unsigned depth.
            if (depth == 0 || --depth == 0) return;
        }
    }
}

// The first error wins and later ones are dropped. Swapping with an empty vector gives the points'
// memory back at once, which clear() would not do. Events may keep coming afterwards, and the
// nesting is still followed to the end.
void PointsCollector::Fail(JsonPath path, const std::string& message, int line) {
    if (failed_) return;
    failed_ = true;
    error_ = FieldError(std::move(path), message);
    errorLine_ = line;
    std::vector<Point>().swap(points_);
}

void PointsCollector::Scalar(const ValueInfo& value, int line) {
    // skip_ is the depth inside a value that has no place in the array. At 1 the event is a direct
    // member of it, counted for the message; deeper ones are ignored.
    if (skip_ > 0) {
        if (skip_ == 1) ++skipCount_;
        return;
    }
    // depth_ is 0 before the root array, 1 between points and 2 inside a point.
    switch (depth_) {
        case 0:
            Fail(root_, "expected an array of points [[x, y], ...], got " + Describe(value), line);
            done_ = true;
            return;
        case 1:
            Fail(Child(root_, index_), "expected a point [x, y], got " + Describe(value), line);
            ++index_;
            return;
        default: break;
    }
    // Counting goes on past two, so that Close can give the real length: [1, 2, 3] is reported as
    // an array of 3 values.
    const std::size_t k = coordinate_++;
    if (k >= 2 || pending_ || failed_) return;
    int32_t number = 0;
    const std::string reason = CoordinateFromValue(value, &number);
    if (reason.empty()) {
        xy_[k] = number;
        return;
    }
    // Held until the point closes, because a wrong length goes first: [1.5, 2, 3] is reported for
    // its three values, not for the fraction. Of two bad coordinates the first is kept.
    pending_ = true;
    pendingError_ = FieldError(Child(Child(root_, index_), k), reason);
    pendingLine_ = line;
}

void PointsCollector::Open(bool isArray, int line) {
    if (skip_ > 0) {
        if (skip_ == 1) ++skipCount_;
        ++skip_;
        return;
    }
    // The message has to state how many members the misplaced value holds, which is known when it
    // closes. Its kind, its line and the reason for skipping are kept until then.
    const auto startSkip = [&](SkipFor why) {
        skip_ = 1;
        skipIsArray_ = isArray;
        skipCount_ = 0;
        skipFor_ = why;
        skipLine_ = line;
    };
    switch (depth_) {
        case 0:
            rootLine_ = line;
            if (!isArray) return startSkip(kRoot);
            depth_ = 1;
            return;
        case 1:
            if (!isArray) return startSkip(kSlot);
            depth_ = 2;
            coordinate_ = 0;
            pending_ = false;
            pointLine_ = line;
            return;
        default: return startSkip(kCoordinate);
    }
}

void PointsCollector::Close() {
    if (skip_ > 0) {
        // At zero this call closes the skipped value itself, and its error can be made with the
        // final count.
        if (--skip_ > 0) return;
        ValueInfo skipped;
        skipped.kind = skipIsArray_ ? ValueInfo::Array : ValueInfo::Object;
        skipped.count = skipCount_;
        switch (skipFor_) {
            case kRoot:
                Fail(root_, "expected an array of points [[x, y], ...], got " + Describe(skipped), skipLine_);
                done_ = true;
                return;
            case kSlot:
                Fail(Child(root_, index_), "expected a point [x, y], got " + Describe(skipped), skipLine_);
                ++index_;
                return;
            // With skip_ back at 0, Scalar takes the whole value as one coordinate. In the point
            // [[1, 2], 3] the length is right, and the report is "expected an integer, got an
            // array of 2 values" at coordinate 0.
            case kCoordinate: Scalar(skipped, skipLine_); return;
        }
        return;
    }
    if (depth_ == 2) {
        if (coordinate_ != 2) {
            ValueInfo point;
            point.kind = ValueInfo::Array;
            point.count = coordinate_;
            Fail(Child(root_, index_), "expected a point [x, y], got " + Describe(point), pointLine_);
        } else if (pending_) {
            Fail(pendingError_.path, pendingError_.what(), pendingLine_);
        } else if (!failed_) {
            // RunJob passes the number of points to the library as int32_t, so one more than this
            // could not be expressed.
            if (points_.size() == static_cast<std::size_t>(INT32_MAX)) {
                Fail(root_, "holds more than 2147483647 points", pointLine_);
            } else {
                points_.push_back(Point{xy_[0], xy_[1]});
            }
        }
        ++index_;
        depth_ = 1;
        return;
    }
    // index_ counts the slots seen, wrong ones included, so it is 0 just for an empty array.
    if (index_ == 0) Fail(root_, "holds no points", rootLine_);
    depth_ = 0;
    done_ = true;
}

// Keeps one field in outline: the value at depth 0, its first kKeptItems members at depth 1, and
// at depth 2 a bare count for a kept member. Deeper values are passed over. [[1, 2], 3] gives
// count 2 with two items, an array of count 2 and the number 3.
void FieldCapture::Scalar(const ValueInfo& value) {
    if (depth_ == 0) {
        field_.value = value;
        done_ = true;
    } else if (depth_ == 1) {
        // Members beyond the kept ones still count, so the reported length is the real one.
        ++field_.value.count;
        if (field_.items.size() < FieldValue::kKeptItems) field_.items.push_back(value);
    } else if (depth_ == 2 && nested_ < field_.items.size()) {
        ++field_.items[nested_].count;
    }
}

void FieldCapture::Open(bool isArray) {
    if (depth_ == 0) {
        field_.value.kind = isArray ? ValueInfo::Array : ValueInfo::Object;
    } else if (depth_ == 1) {
        ++field_.value.count;
        // Items never number more than kKeptItems, so this index lies outside them and marks a
        // member that was not kept; the `nested_` tests then leave its contents uncounted.
        nested_ = FieldValue::kKeptItems;
        if (field_.items.size() < FieldValue::kKeptItems) {
            ValueInfo item;
            item.kind = isArray ? ValueInfo::Array : ValueInfo::Object;
            nested_ = field_.items.size();
            field_.items.push_back(item);
        }
    } else if (depth_ == 2 && nested_ < field_.items.size()) {
        // An array or object at this level is one member of its parent; what it holds is not
        // counted.
        ++field_.items[nested_].count;
    }
    ++depth_;
}

void FieldCapture::Close() {
    // The outermost close completes the field. It relies on one Open before each Close, as depth_
    // is lowered without a check.
    if (--depth_ == 0) done_ = true;
}

}  // namespace falvoret_cli
