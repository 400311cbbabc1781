// JSON read and written the way the falvoret tool reads and writes it, so
// that a document the page writes back equals the tool's byte for byte:
// members keep the order they came in (a repeated key keeps its first place
// and takes its last value); an integer that fits in 64 bits is written as
// an integer, any other number with every digit it was read with, in the
// notation of Python's Decimal (10.70 stays 10.70, 1e3 becomes 1E+3); a
// number the page computes is written as Python's repr writes a float.

// Nesting beyond this is refused, as the tool refuses it.
export const MAX_DEPTH = 128;

export class JsonNumber {
    // `value`: the double read (an infinity beyond double's range);
    // `text`: the number as it is written back.
    constructor(value, text) {
        this.value = value;
        this.text = text;
    }
}

export class JsonSyntaxError extends Error {
    constructor(message, line) {
        super(message);
        this.name = 'JsonSyntaxError';
        this.line = line;
    }
}

const INT64_MIN = -(2n ** 63n);
const UINT64_MAX = 2n ** 64n - 1n;

// A JSON number's text as Python's str(Decimal(text)) writes it.
export function decimalText(raw) {
    const whole = raw[0] === '-' ? 1 : 0;
    if (!/[eE]/.test(raw) && raw[whole] !== '0') return raw;
    const match = /^(-?)(\d+)(?:\.(\d+))?(?:[eE]([+-]?)(\d+))?$/.exec(raw);
    const [, sign, int, fraction = '', expSign, expDigits = '0'] = match;
    let written = 0;
    for (const digit of expDigits) {
        // An exponent this long is not a number anyone writes: kept as read.
        if (written > 1e14) return raw;
        written = written * 10 + Number(digit);
    }
    let exponent = (expSign === '-' ? -written : written) - fraction.length;
    let digits = (int + fraction).replace(/^0+/, '');
    if (digits === '') digits = '0';
    const size = digits.length;
    const adjusted = exponent + size - 1;
    if (exponent <= 0 && adjusted >= -6) {
        if (exponent === 0) return sign + digits;
        if (size > -exponent) return `${sign}${digits.slice(0, size + exponent)}.${digits.slice(size + exponent)}`;
        return `${sign}0.${'0'.repeat(-exponent - size)}${digits}`;
    }
    exponent = adjusted;
    return `${sign}${digits[0]}${size > 1 ? `.${digits.slice(1)}` : ''}E${exponent >= 0 ? '+' : '-'}${Math.abs(exponent)}`;
}

function numberFromToken(token) {
    if (!/[.eE]/.test(token)) {
        const big = BigInt(token);
        if (big >= INT64_MIN && big <= UINT64_MAX) return new JsonNumber(Number(big), big.toString());
    }
    return new JsonNumber(Number(token), decimalText(token));
}

const encoder = new TextEncoder();
const utf8Length = (text) => encoder.encode(text).length;

// Bytes as the tool quotes them in a report: control bytes, DEL and bytes
// that are not UTF-8 as \xNN.
function escapedBytes(bytes) {
    let out = '';
    const hex = (b) => `\\x${b.toString(16).padStart(2, '0')}`;
    for (let i = 0; i < bytes.length;) {
        const lead = bytes[i];
        let length = 0;
        let min = 0;
        if (lead < 0x80) length = 1;
        else if ((lead & 0xe0) === 0xc0) [length, min] = [2, 0x80];
        else if ((lead & 0xf0) === 0xe0) [length, min] = [3, 0x800];
        else if ((lead & 0xf8) === 0xf0) [length, min] = [4, 0x10000];
        let code = lead & (0x7f >> length);
        if (length > 1) {
            if (i + length > bytes.length) length = 0;
            for (let k = 1; k < length; k++) {
                if ((bytes[i + k] & 0xc0) !== 0x80) {
                    length = 0;
                    break;
                }
                code = (code << 6) | (bytes[i + k] & 0x3f);
            }
            if (length && (code < min || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))) length = 0;
        }
        if (length === 0 || lead < 0x20 || lead === 0x7f) {
            out += hex(lead);
            i += 1;
        } else {
            out += new TextDecoder().decode(bytes.subarray(i, i + length));
            i += length;
        }
    }
    return out;
}

const SIMPLE_ESCAPES = { '"': '"', '\\': '\\', '/': '/', b: '\b', f: '\f', n: '\n', r: '\r', t: '\t' };
const NUMBER = /-?(?:0|[1-9]\d*)(?:\.\d+)?(?:[eE][+-]?\d+)?/y;

// A reader over one text: values one at a time, so that a document's
// structure can be followed around them. `at` is the index of the next
// character, `line` its line; byte offsets in reports count UTF-8 bytes
// from the text's start, as the tool counts them.
export class JsonReader {
    constructor(text, firstLine = 1) {
        this.text = text;
        this.at = 0;
        this.line = firstLine;
        this.lastLine = firstLine;  // the line of the last character taken
    }

    fail(reason) {
        throw new JsonSyntaxError(`invalid JSON: ${reason}`, this.line);
    }

    // The next character, '' at the end; a NUL byte is refused where it lies.
    peek() {
        const c = this.text[this.at] ?? '';
        if (c === '\0') throw new JsonSyntaxError(`NUL byte at byte offset ${this.byteOffset()}`, this.line);
        return c;
    }

    advance() {
        this.lastLine = this.line;
        if (this.text.charCodeAt(this.at) === 0x0a) this.line += 1;
        this.at += 1;
    }

    byteOffset() {
        return utf8Length(this.text.slice(0, this.at));
    }

    // Skips white space; true when a line break was among it.
    skipSpace() {
        let newline = false;
        for (;;) {
            const c = this.text.charCodeAt(this.at);
            if (c === 0x0a) {
                newline = true;
                this.line += 1;
            } else if (c !== 0x20 && c !== 0x09 && c !== 0x0d) {
                return newline;
            }
            this.at += 1;
        }
    }

    readString() {
        const { text } = this;
        this.at += 1;  // the opening quote
        let out = '';
        let start = this.at;
        for (;;) {
            const c = text.charCodeAt(this.at);
            if (Number.isNaN(c)) this.fail('unterminated string');
            if (c === 0) this.peek();
            if (c === 0x22) {
                out += text.slice(start, this.at);
                this.at += 1;
                this.lastLine = this.line;
                return out;
            }
            if (c < 0x20) this.fail('control character in a string');
            if (c >= 0xd800 && c <= 0xdfff) {
                // Text decoded from UTF-8 holds only paired surrogates.
                const next = text.charCodeAt(this.at + 1);
                if (c > 0xdbff || !(next >= 0xdc00 && next <= 0xdfff)) this.fail('invalid UTF-8 in a string');
                this.at += 2;
                continue;
            }
            if (c !== 0x5c) {
                this.at += 1;
                continue;
            }
            out += text.slice(start, this.at);
            const e = text[this.at + 1];
            this.at += 2;
            const simple = SIMPLE_ESCAPES[e];
            if (simple !== undefined) {
                out += simple;
            } else if (e === 'u') {
                const unit = () => {
                    const hex = text.slice(this.at, this.at + 4);
                    if (!/^[0-9a-fA-F]{4}$/.test(hex)) this.fail('\\u must be followed by 4 hex digits');
                    this.at += 4;
                    return parseInt(hex, 16);
                };
                const high = unit();
                if (high >= 0xd800 && high <= 0xdbff) {
                    if (text.slice(this.at, this.at + 2) !== '\\u') this.fail('a high surrogate must be followed by a low one');
                    this.at += 2;
                    const low = unit();
                    if (low < 0xdc00 || low > 0xdfff) this.fail('a high surrogate must be followed by a low one');
                    out += String.fromCharCode(high, low);
                } else if (high >= 0xdc00 && high <= 0xdfff) {
                    this.fail('a low surrogate must follow a high one');
                } else {
                    out += String.fromCharCode(high);
                }
            } else {
                this.fail('invalid escape in a string');
            }
            start = this.at;
        }
    }

    readScalar() {
        const { text } = this;
        const c = this.peek();
        this.lastLine = this.line;
        if (c === '"') return this.readString();
        for (const [word, value] of [['true', true], ['false', false], ['null', null]]) {
            if (text.startsWith(word, this.at)) {
                this.at += word.length;
                return value;
            }
        }
        NUMBER.lastIndex = this.at;
        const match = NUMBER.exec(text);
        if (match) {
            this.at += match[0].length;
            return numberFromToken(match[0]);
        }
        if (c === '') this.fail('unexpected end of input');
        this.fail(`unexpected character ${JSON.stringify(c)}`);
    }

    // The member name and its ':' (the reader is at the name's quote, after
    // white space).
    readKey() {
        this.skipSpace();
        if (this.peek() !== '"') this.fail('expected a member name');
        const key = this.readString();
        this.skipSpace();
        if (this.peek() !== ':') this.fail("expected ':'");
        this.advance();
        return key;
    }

    // One value. Nesting deeper than `maxDepth` is a syntax error; arrays and
    // objects deeper than `buildDepth` are read but not built, and
    // `overflowed` says so. Without recursion, so that no nesting costs stack.
    readValue(maxDepth = MAX_DEPTH, buildDepth = maxDepth) {
        const stack = [];
        let overflowed = false;
        for (;;) {
            this.skipSpace();
            let value;
            const c = this.peek();
            if (c === '{' || c === '[') {
                if (stack.length + 1 > maxDepth) {
                    throw new JsonSyntaxError(`nesting deeper than ${maxDepth} levels`, this.line);
                }
                this.advance();
                const built = stack.length < buildDepth;
                if (!built) overflowed = true;
                const isArray = c === '[';
                const frame = { isArray, container: built ? (isArray ? [] : new Map()) : null, key: null };
                stack.push(frame);
                this.skipSpace();
                if (this.peek() !== (isArray ? ']' : '}')) {
                    if (!isArray) frame.key = this.readKey();
                    continue;
                }
                this.advance();
                stack.pop();
                value = frame.container;
            } else {
                value = this.readScalar();
            }
            // Place the value; close what it completes.
            for (;;) {
                if (stack.length === 0) return { value, overflowed };
                const top = stack[stack.length - 1];
                if (top.container) {
                    if (top.isArray) top.container.push(value);
                    else top.container.set(top.key, value);
                }
                this.skipSpace();
                const next = this.peek();
                if (next === ',') {
                    this.advance();
                    if (!top.isArray) top.key = this.readKey();
                    break;
                }
                if (next !== (top.isArray ? ']' : '}')) this.fail(top.isArray ? "expected ',' or ']'" : "expected ',' or '}'");
                this.advance();
                stack.pop();
                value = top.container;
            }
        }
    }

    // Only white space may follow.
    expectEnd() {
        this.skipSpace();
        if (this.peek() === '') return;
        const offset = this.byteOffset();
        const rest = encoder.encode(this.text.slice(this.at, this.at + 24));
        const more = rest.length > 24 || this.at + 24 < this.text.length;
        throw new JsonSyntaxError(`unexpected data after the JSON value at byte offset ${offset}: ` +
            `${escapedBytes(rest.subarray(0, 24))}${more ? '...' : ''}`, this.line);
    }
}

// Parses one JSON value that makes up the whole text. `firstLine` numbers
// the text's first line (for JSON Lines); a syntax error names its line.
export function parseJson(text, firstLine = 1) {
    const reader = new JsonReader(text, firstLine);
    const { value } = reader.readValue();
    reader.expectEnd();
    return value;
}

// A double as Python's repr writes it: the shortest digits that read back
// as the value, "0.5", "100.0", "1e+16", "1.5e-05".
export function formatFloat(value) {
    if (!Number.isFinite(value)) return 'null';
    const [mantissa, power] = value.toExponential().split('e');
    const sign = mantissa[0] === '-' ? '-' : '';
    const digits = mantissa.replace(/^-/, '').replace('.', '');
    const exponent = Number(power);
    const point = exponent + 1;  // digits before the decimal point
    const size = digits.length;
    if (-4 < point && point <= 16) {
        if (point <= 0) return `${sign}0.${'0'.repeat(-point)}${digits}`;
        if (point >= size) return `${sign}${digits}${'0'.repeat(point - size)}.0`;
        return `${sign}${digits.slice(0, point)}.${digits.slice(point)}`;
    }
    const e = Math.abs(exponent);
    return `${sign}${digits[0]}${size > 1 ? `.${digits.slice(1)}` : ''}e${exponent < 0 ? '-' : '+'}${e < 10 ? '0' : ''}${e}`;
}

// The compact text of a value (no spaces), as the tool writes it: numbers
// read as they were read, whole numbers the page computed as integers,
// other computed numbers as floats.
export function dumpJson(value) {
    if (value === null) return 'null';
    if (value === true) return 'true';
    if (value === false) return 'false';
    if (typeof value === 'string') return JSON.stringify(value);
    if (typeof value === 'number') return Number.isInteger(value) ? String(value) : formatFloat(value);
    if (value instanceof JsonNumber) return value.text;
    if (Array.isArray(value)) return `[${value.map(dumpJson).join(',')}]`;
    if (value instanceof Map) {
        const members = [];
        for (const [key, member] of value) members.push(`${JSON.stringify(key)}:${dumpJson(member)}`);
        return `{${members.join(',')}}`;
    }
    throw new TypeError(`not a JSON value: ${value}`);
}

export function isNumber(value) {
    return value instanceof JsonNumber;
}

// ---- The tool's words for a JSON Lines line that is not JSON ----
// The tool reads with nlohmann's parser and quotes its message, so the
// error written into the line's feature is that parser's: its lexer is
// followed here byte by byte, its token string ("last read") included.

const CONTROL_NAMES = ['NUL', 'SOH', 'STX', 'ETX', 'EOT', 'ENQ', 'ACK', 'BEL', 'BS', 'HT', 'LF', 'VT', 'FF', 'CR', 'SO', 'SI',
    'DLE', 'DC1', 'DC2', 'DC3', 'DC4', 'NAK', 'SYN', 'ETB', 'CAN', 'EM', 'SUB', 'ESC', 'FS', 'GS', 'RS', 'US'];
const CONTROL_ESCAPES = { 8: 'b', 9: 't', 10: 'n', 12: 'f', 13: 'r' };
const TOKEN_NAMES = {
    true: 'true literal', false: 'false literal', null: 'null literal', string: 'string literal', number: 'number literal',
    '[': "'['", '{': "'{'", ']': "']'", '}': "'}'", ':': "':'", ',': "','", end: 'end of input', error: '<parse error>',
    value: "'[', '{', or a literal",
};
const EOF = -1;

class ToolSyntax extends Error {}

// The tool's Excerpt: at most `limit` bytes, escaped, with the full length.
function excerpt(bytes, limit) {
    if (bytes.length <= limit) return escapedBytes(bytes);
    let cut = limit;
    while (cut > 0 && (bytes[cut] & 0xc0) === 0x80 && limit - cut < 3) cut -= 1;
    return `${escapedBytes(bytes.subarray(0, cut))}... (${bytes.length} bytes)`;
}

// The reason the tool gives for `text`, one line read on its own, when it
// is not one JSON value within `maxDepth` levels; null when it is.
export function toolSyntaxError(text, maxDepth = MAX_DEPTH) {
    const bytes = encoder.encode(text);
    let at = 0;
    let current = EOF;
    let ungot = false;
    let tokenString = [];
    let lexerError = '';
    const get = () => {
        if (ungot) {
            ungot = false;
        } else if (at < bytes.length) {
            if (bytes[at] === 0) throw new ToolSyntax(`NUL byte at byte offset ${at}`);
            current = bytes[at++];
        } else {
            current = EOF;
        }
        if (current !== EOF) tokenString.push(current);
        return current;
    };
    const unget = () => {
        ungot = true;
        if (current !== EOF) tokenString.pop();
    };
    const reset = () => {
        tokenString = [current];
    };
    const digit = (c) => c >= 0x30 && c <= 0x39;
    const error = (message) => {
        lexerError = message;
        return 'error';
    };
    const scanNumber = () => {
        reset();
        let c = current;
        if (c === 0x2d) {
            c = get();
            if (!digit(c)) return error("invalid number; expected digit after '-'");
        }
        if (c !== 0x30) while (digit(c = get()));
        else c = get();
        if (c === 0x2e) {
            if (!digit(get())) return error("invalid number; expected digit after '.'");
            while (digit(c = get()));
        }
        if (c === 0x65 || c === 0x45) {
            c = get();
            if (c === 0x2b || c === 0x2d) {
                if (!digit(get())) return error('invalid number; expected digit after exponent sign');
            } else if (!digit(c)) {
                return error("invalid number; expected '+', '-', or digit after exponent");
            }
            while (digit(get()));
        }
        unget();
        return 'number';
    };
    const codepoint = () => {
        let value = 0;
        for (let k = 0; k < 4; k++) {
            const c = get();
            const v = digit(c) ? c - 0x30 : c >= 0x41 && c <= 0x46 ? c - 0x37 : c >= 0x61 && c <= 0x66 ? c - 0x57 : -1;
            if (v < 0) return -1;
            value = value * 16 + v;
        }
        return value;
    };
    const scanString = () => {
        reset();
        for (;;) {
            const c = get();
            if (c === EOF) return error('invalid string: missing closing quote');
            if (c === 0x22) return 'string';
            if (c < 0x20) {
                const hex = c.toString(16).toUpperCase().padStart(4, '0');
                const also = CONTROL_ESCAPES[c] ? ` or \\${CONTROL_ESCAPES[c]}` : '';
                return error(`invalid string: control character U+${hex} (${CONTROL_NAMES[c]}) must be escaped to \\u${hex}${also}`);
            }
            if (c !== 0x5c) continue;
            const e = get();
            if ('"\\/bfnrt'.includes(String.fromCharCode(e)) && e !== EOF) continue;
            if (e !== 0x75) return error('invalid string: forbidden character after backslash');
            const first = codepoint();
            if (first < 0) return error("invalid string: '\\u' must be followed by 4 hex digits");
            if (first >= 0xd800 && first <= 0xdbff) {
                if (!(get() === 0x5c && get() === 0x75)) {
                    return error('invalid string: surrogate U+D800..U+DBFF must be followed by U+DC00..U+DFFF');
                }
                const second = codepoint();
                if (second < 0) return error("invalid string: '\\u' must be followed by 4 hex digits");
                if (!(second >= 0xdc00 && second <= 0xdfff)) {
                    return error('invalid string: surrogate U+D800..U+DBFF must be followed by U+DC00..U+DFFF');
                }
            } else if (first >= 0xdc00 && first <= 0xdfff) {
                return error('invalid string: surrogate U+DC00..U+DFFF must follow U+D800..U+DBFF');
            }
        }
    };
    const scan = () => {
        do get();
        while (current === 0x20 || current === 0x09 || current === 0x0a || current === 0x0d);
        if (current === EOF) return 'end';
        const c = String.fromCharCode(current);
        if ('[]{}:,'.includes(c)) return c;
        for (const word of ['true', 'false', 'null']) {
            if (c !== word[0]) continue;
            for (let i = 1; i < word.length; i++) if (get() !== word.charCodeAt(i)) return error('invalid literal');
            return word;
        }
        if (c === '"') return scanString();
        if (c === '-' || digit(current)) return scanNumber();
        return error('invalid literal');
    };
    let last;
    const next = () => (last = scan());
    const fail = (expected, context) => {
        let message = `syntax error while parsing ${context} - `;
        if (last === 'error') {
            const read = tokenString.map((b) => (b <= 0x1f ? `<U+${b.toString(16).toUpperCase().padStart(4, '0')}>` : String.fromCharCode(b)));
            message += `${lexerError}; last read: '${read.join('')}'`;
        } else {
            message += `unexpected ${TOKEN_NAMES[last]}`;
        }
        if (expected) message += `; expected ${TOKEN_NAMES[expected]}`;
        // The message holds the token's bytes, one character a byte, and is
        // quoted as the tool quotes it.
        throw new ToolSyntax(`invalid JSON: ${excerpt(Uint8Array.from(message, (ch) => ch.charCodeAt(0)), 160)}`);
    };
    const states = [];
    try {
        next();
        let evaluate = false;
        for (;;) {
            if (!evaluate) {
                if (last === '{' || last === '[') {
                    if (states.length + 1 > maxDepth) throw new ToolSyntax(`nesting deeper than ${maxDepth} levels`);
                    const isArray = last === '[';
                    const close = isArray ? ']' : '}';
                    if (next() === close) {
                        if (states.length === 0) break;
                    } else {
                        if (!isArray) {
                            if (last !== 'string') fail('string', 'object key');
                            if (next() !== ':') fail(':', 'object separator');
                            next();
                        }
                        states.push(isArray);
                        continue;
                    }
                } else if (!['true', 'false', 'null', 'string', 'number'].includes(last)) {
                    fail(last === 'error' ? null : 'value', 'value');
                }
            }
            evaluate = false;
            if (states.length === 0) {
                // A lone scalar: only the end of the input may follow.
                if (next() !== 'end') fail('end', 'value');
                return null;
            }
            const isArray = states[states.length - 1];
            if (next() === ',') {
                if (!isArray) {
                    if (next() !== 'string') fail('string', 'object key');
                    if (next() !== ':') fail(':', 'object separator');
                }
                next();
                continue;
            }
            if (last !== (isArray ? ']' : '}')) fail(isArray ? ']' : '}', isArray ? 'array' : 'object');
            states.pop();
            if (states.length === 0) break;
            evaluate = true;
        }
        // The root closed: only white space may follow.
        while (at < bytes.length && [0x20, 0x09, 0x0a, 0x0d].includes(bytes[at])) at++;
        if (at === bytes.length) return null;
        if (bytes[at] === 0) return `NUL byte at byte offset ${at}`;
        const stray = bytes.subarray(at, at + 24);
        return `unexpected data after the JSON value at byte offset ${at}: ${escapedBytes(stray)}${at + 24 < bytes.length ? '...' : ''}`;
    } catch (problem) {
        if (problem instanceof ToolSyntax) return problem.message;
        throw problem;
    }
}
