// JSON read and written the way the falvoret tool reads and writes it, so
// that a document the page writes back equals the tool's byte for byte:
// members keep the order they came in (a repeated key keeps its first place
// and takes its last value), and a number read keeps every digit it was
// read with, written in the notation of Python's Decimal as the tool writes
// it (10.70 stays 10.70, 1e3 becomes 1E+3, 1e400 is kept though no double
// holds it); floats the page computes are written by the shortest-digits
// procedure (Grisu2).

// Nesting beyond this is refused, as the tool refuses it.
export const MAX_DEPTH = 128;

export class JsonNumber {
    // `integer`: the normalized decimal text of an integer token that fits
    // in int64 or uint64; else null and `value` is the double read (an
    // infinity beyond double's range). `text`: how a number read is written
    // back (null for one the page computed).
    constructor(value, integer, text = null) {
        this.value = value;
        this.integer = integer;
        this.text = text;
    }
}

// The number token as Python's str(Decimal(token)) writes it, as the tool does.
export function decimalText(token) {
    const m = /^(-?)(\d+)(?:\.(\d+))?(?:[eE]([+-]?\d+))?$/.exec(token);
    if (!m) return token;
    const [, sign, whole, fraction = '', power = '0'] = m;
    if (!/[eE]/.test(token) && whole !== '0') return token;
    let digits = (whole + fraction).replace(/^0+/, '') || '0';
    const exponent = BigInt(power) - BigInt(fraction.length);
    const size = BigInt(digits.length);
    const adjusted = exponent + size - 1n;
    if (exponent <= 0n && adjusted >= -6n) {
        if (exponent === 0n) return sign + digits;
        const point = size + exponent;
        if (point > 0n) return `${sign}${digits.slice(0, Number(point))}.${digits.slice(Number(point))}`;
        return `${sign}0.${'0'.repeat(Number(-point))}${digits}`;
    }
    const rest = digits.length > 1 ? `.${digits.slice(1)}` : '';
    return `${sign}${digits[0]}${rest}E${adjusted >= 0n ? '+' : '-'}${adjusted >= 0n ? adjusted : -adjusted}`;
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

function numberFromToken(token) {
    if (!/[.eE]/.test(token)) {
        const big = BigInt(token);
        if (big >= INT64_MIN && big <= UINT64_MAX) return new JsonNumber(Number(big), big.toString());
    }
    return new JsonNumber(Number(token), null, decimalText(token));
}

// Parses one JSON value. `firstLine` numbers the text's first line (for
// JSON Lines); a syntax error names its line.
export function parseJson(text, firstLine = 1) {
    let at = 0;
    let line = firstLine;
    const fail = (reason) => {
        throw new JsonSyntaxError(`invalid JSON: ${reason}`, line);
    };
    const skipSpace = () => {
        for (;;) {
            const c = text.charCodeAt(at);
            if (c === 0x0a) line += 1;
            else if (c !== 0x20 && c !== 0x09 && c !== 0x0d) return;
            at += 1;
        }
    };
    const numberPattern = /-?(?:0|[1-9]\d*)(?:\.\d+)?(?:[eE][+-]?\d+)?/y;
    const readString = () => {
        at += 1;  // the opening quote
        let out = '';
        let start = at;
        for (;;) {
            const c = text.charCodeAt(at);
            if (Number.isNaN(c)) fail('unterminated string');
            if (c === 0x22) {
                out += text.slice(start, at);
                at += 1;
                return out;
            }
            if (c < 0x20) fail('control character in a string');
            if (c >= 0xd800 && c <= 0xdfff) {
                // Text decoded from UTF-8 holds only paired surrogates.
                const next = text.charCodeAt(at + 1);
                if (c > 0xdbff || !(next >= 0xdc00 && next <= 0xdfff)) fail('invalid UTF-8 in a string');
                at += 2;
                continue;
            }
            if (c !== 0x5c) {
                at += 1;
                continue;
            }
            out += text.slice(start, at);
            const e = text[at + 1];
            at += 2;
            const simple = { '"': '"', '\\': '\\', '/': '/', b: '\b', f: '\f', n: '\n', r: '\r', t: '\t' }[e];
            if (simple !== undefined) {
                out += simple;
            } else if (e === 'u') {
                const unit = () => {
                    const hex = text.slice(at, at + 4);
                    if (!/^[0-9a-fA-F]{4}$/.test(hex)) fail('\\u must be followed by 4 hex digits');
                    at += 4;
                    return parseInt(hex, 16);
                };
                const high = unit();
                if (high >= 0xd800 && high <= 0xdbff) {
                    if (text.slice(at, at + 2) !== '\\u') fail('a high surrogate must be followed by a low one');
                    at += 2;
                    const low = unit();
                    if (low < 0xdc00 || low > 0xdfff) fail('a high surrogate must be followed by a low one');
                    out += String.fromCharCode(high, low);
                } else if (high >= 0xdc00 && high <= 0xdfff) {
                    fail('a low surrogate must follow a high one');
                } else {
                    out += String.fromCharCode(high);
                }
            } else {
                fail('invalid escape in a string');
            }
            start = at;
        }
    };
    const readValue = (depth) => {
        skipSpace();
        const c = text[at];
        if (c === '{' || c === '[') {
            if (depth + 1 > MAX_DEPTH) {
                throw new JsonSyntaxError(`nesting deeper than ${MAX_DEPTH} levels`, line);
            }
            at += 1;
            skipSpace();
            if (c === '[') {
                const array = [];
                if (text[at] === ']') {
                    at += 1;
                    return array;
                }
                for (;;) {
                    array.push(readValue(depth + 1));
                    skipSpace();
                    if (text[at] === ',') at += 1;
                    else if (text[at] === ']') {
                        at += 1;
                        return array;
                    } else fail("expected ',' or ']'");
                }
            }
            const object = new Map();
            if (text[at] === '}') {
                at += 1;
                return object;
            }
            for (;;) {
                skipSpace();
                if (text[at] !== '"') fail('expected a member name');
                const key = readString();
                skipSpace();
                if (text[at] !== ':') fail("expected ':'");
                at += 1;
                object.set(key, readValue(depth + 1));
                skipSpace();
                if (text[at] === ',') at += 1;
                else if (text[at] === '}') {
                    at += 1;
                    return object;
                } else fail("expected ',' or '}'");
            }
        }
        if (c === '"') return readString();
        if (text.startsWith('true', at)) {
            at += 4;
            return true;
        }
        if (text.startsWith('false', at)) {
            at += 5;
            return false;
        }
        if (text.startsWith('null', at)) {
            at += 4;
            return null;
        }
        numberPattern.lastIndex = at;
        const match = numberPattern.exec(text);
        if (match) {
            at += match[0].length;
            const number = numberFromToken(match[0]);
            return number;
        }
        if (at >= text.length) fail('unexpected end of input');
        if (text.charCodeAt(at) === 0) throw new JsonSyntaxError('NUL byte', line);
        fail(`unexpected character ${JSON.stringify(text[at])}`);
    };
    const value = readValue(0);
    skipSpace();
    if (at < text.length) {
        if (text.charCodeAt(at) === 0) throw new JsonSyntaxError('NUL byte', line);
        throw new JsonSyntaxError('unexpected data after the JSON value', line);
    }
    return value;
}

// ---- Writing floats: Grisu2 with the tool's JSON library's layout ----

const MASK64 = (1n << 64n) - 1n;

// 10^k as a normalized 64-bit significand f and binary exponent e (f * 2^e,
// rounded to nearest), for k = -300, -292, ..., 324.
const CACHED_POWERS = (() => {
    const table = [];
    for (let k = -300; k <= 324; k += 8) {
        let num = k >= 0 ? 10n ** BigInt(k) : 1n;
        let den = k >= 0 ? 1n : 10n ** BigInt(-k);
        // Find e with 2^63 <= 10^k / 2^e < 2^64.
        let e = 0;
        const bits = (n) => n.toString(2).length;
        e = bits(num) - bits(den) - 64;
        for (;;) {
            const scaledNum = e >= 0 ? num : num << BigInt(-e);
            const scaledDen = e >= 0 ? den << BigInt(e) : den;
            const q = scaledNum / scaledDen;
            if (q >= 1n << 64n) {
                e += 1;
                continue;
            }
            if (q < 1n << 63n) {
                e -= 1;
                continue;
            }
            const r = scaledNum - q * scaledDen;
            let f = q;
            if (2n * r >= scaledDen) f += 1n;
            if (f === 1n << 64n) {
                e += 1;
                continue;
            }
            table.push({ f, e, k });
            break;
        }
    }
    return table;
})();

function mul(x, y) {
    return { f: (x.f * y.f + (1n << 63n)) >> 64n, e: x.e + y.e + 64 };
}

function normalize(x) {
    let { f, e } = x;
    while ((f >> 63n) === 0n) {
        f <<= 1n;
        e -= 1;
    }
    return { f, e };
}

function boundaries(value) {
    const view = new DataView(new ArrayBuffer(8));
    view.setFloat64(0, value);
    const bits = view.getBigUint64(0);
    const E = Number(bits >> 52n);
    const F = bits & ((1n << 52n) - 1n);
    const v = E === 0 ? { f: F, e: 1 - 1075 } : { f: F + (1n << 52n), e: E - 1075 };
    const lowerCloser = F === 0n && E > 1;
    const mPlus = { f: 2n * v.f + 1n, e: v.e - 1 };
    const mMinus = lowerCloser ? { f: 4n * v.f - 1n, e: v.e - 2 } : { f: 2n * v.f - 1n, e: v.e - 1 };
    const wPlus = normalize(mPlus);
    const wMinus = { f: mMinus.f << BigInt(mMinus.e - wPlus.e), e: wPlus.e };
    return { w: normalize(v), minus: wMinus, plus: wPlus };
}

function cachedPower(e) {
    const f = -60 - e - 1;
    const k = Math.trunc((f * 78913) / (1 << 18)) + (f > 0 ? 1 : 0);
    const index = Math.trunc((300 + k + 7) / 8);
    return CACHED_POWERS[index];
}

// Shortest-ish digits of a positive finite double and their decimal
// exponent: value = digits * 10^exponent.
function grisu2(value) {
    const b = boundaries(value);
    const cached = cachedPower(b.plus.e);
    const c = { f: cached.f, e: cached.e };
    const w = mul(b.w, c);
    const wMinus = mul(b.minus, c);
    const wPlus = mul(b.plus, c);
    const Mminus = { f: wMinus.f + 1n, e: wMinus.e };
    const Mplus = { f: wPlus.f - 1n, e: wPlus.e };
    let exponent = -cached.k;

    let delta = Mplus.f - Mminus.f;
    let dist = Mplus.f - w.f;
    const shift = BigInt(-Mplus.e);
    const one = 1n << shift;
    let p1 = Mplus.f >> shift;
    let p2 = Mplus.f & (one - 1n);
    const digits = [];
    const round = (rest, tenK) => {
        while (rest < dist && delta - rest >= tenK && (rest + tenK < dist || dist - rest > rest + tenK - dist)) {
            digits[digits.length - 1] -= 1;
            rest += tenK;
        }
    };
    let n = p1.toString().length;
    let pow10 = 10n ** BigInt(n - 1);
    while (n > 0) {
        const d = p1 / pow10;
        p1 %= pow10;
        digits.push(Number(d));
        n -= 1;
        const rest = (p1 << shift) + p2;
        if (rest <= delta) {
            exponent += n;
            round(rest, pow10 << shift);
            return { digits: digits.join(''), exponent };
        }
        pow10 /= 10n;
    }
    let m = 0;
    for (;;) {
        p2 = (p2 * 10n) & MASK64;
        const d = p2 >> shift;
        p2 &= one - 1n;
        digits.push(Number(d));
        m += 1;
        delta = (delta * 10n) & MASK64;
        dist = (dist * 10n) & MASK64;
        if (p2 <= delta) break;
    }
    exponent -= m;
    round(p2, one);
    return { digits: digits.join(''), exponent };
}

// A double as the tool writes it: "0.5", "100.0", "1e+20", "1.5e-05".
export function formatFloat(value) {
    if (!Number.isFinite(value)) return 'null';
    if (value === 0) return Object.is(value, -0) ? '-0.0' : '0.0';
    const sign = value < 0 ? '-' : '';
    const { digits, exponent } = grisu2(Math.abs(value));
    const k = digits.length;
    const n = k + exponent;
    let body;
    if (k <= n && n <= 15) body = digits + '0'.repeat(n - k) + '.0';
    else if (n > 0 && n <= 15) body = `${digits.slice(0, n)}.${digits.slice(n)}`;
    else if (n > -4 && n <= 0) body = `0.${'0'.repeat(-n)}${digits}`;
    else {
        const e = n - 1;
        const size = Math.abs(e);
        body = `${k === 1 ? digits : `${digits[0]}.${digits.slice(1)}`}e${e < 0 ? '-' : '+'}${size < 10 ? '0' : ''}${size}`;
    }
    return sign + body;
}

// The compact text of a value (no spaces), as the tool writes it.
export function dumpJson(value) {
    if (value === null) return 'null';
    if (value === true) return 'true';
    if (value === false) return 'false';
    if (typeof value === 'string') return JSON.stringify(value);
    if (typeof value === 'number') return Number.isInteger(value) ? String(value) : formatFloat(value);
    if (value instanceof JsonNumber) {
        if (value.integer !== null) return value.integer;
        return value.text !== null ? value.text : formatFloat(value.value);
    }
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
