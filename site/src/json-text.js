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
