.pragma library

// The texts of the status items for a file size and a capture time.

const kUnits = ["Bytes", "KB", "MB", "GB"]

// A number of bytes in the largest unit up to GB that fits it, rounded to
// `decimals` places (a tie goes up) and written without trailing zeros:
// 1536 is "1.5 KB", one million "976.563 KB" (with 3 decimals). Anything
// that is not a positive finite number is "0 Bytes".
function formatBytes(bytes, decimals) {
    const value = Number(bytes)
    if (!isFinite(value) || value <= 0)
        return "0 Bytes"
    // toFixed takes up to 100 places and rounds the exact value of the
    // double, ties away from zero.
    const places = Math.min(Math.max(Math.trunc(Number(decimals)) || 0, 0), 100)
    let k = 0
    while (k < kUnits.length - 1 && value >= Math.pow(1024, k + 1))
        ++k
    // A power of two: the quotient is exact.
    const quotient = value / Math.pow(1024, k)
    // From 1e21 on toFixed writes an exponent; such numbers are whole.
    const text = quotient < 1e21 ? shortest(quotient.toFixed(places)) : wholeDigits(quotient)
    return text + " " + kUnits[k]
}

// The icon of a device's authentication mode: the two modes that have one,
// in any letter case; none for another mode.
function authIcon(mode) {
    const lower = String(mode).toLowerCase()
    return lower === "factory" || lower === "customer" ? lower : ""
}

// Whether a reported flag is on: a true boolean or a number other than 0.
function isOn(value) {
    return value === true || (typeof value === "number" && value !== 0 && !isNaN(value))
}

// The capture time in whole minutes, with the hours in front from one hour
// on: "00m", "59m", "1h 01m", "25h 00m".
function formatDuration(seconds) {
    const hours = Math.floor(seconds / 3600)
    const minutes = Math.floor(seconds / 60) % 60
    return (seconds >= 3600 ? hours + "h " : "") + (minutes < 10 ? "0" : "") + minutes + "m"
}

// A fixed-point text without the zeros that end its fraction, and without
// the point when nothing is left after it.
function shortest(text) {
    if (text.indexOf(".") < 0)
        return text
    return text.replace(/0+$/, "").replace(/\.$/, "")
}

// The exact decimal digits of a whole number above 2^53: its mantissa
// doubled as often as its exponent says, in limbs of seven digits.
function wholeDigits(value) {
    let mantissa = value
    let doublings = 0
    while (mantissa >= 9007199254740992) {
        mantissa /= 2
        ++doublings
    }
    const base = 10000000
    const limbs = [] // lowest first
    for (let rest = mantissa; rest > 0; rest = Math.floor(rest / base))
        limbs.push(rest % base)
    for (let i = 0; i < doublings; ++i) {
        let carry = 0
        for (let j = 0; j < limbs.length; ++j) {
            const doubled = limbs[j] * 2 + carry
            limbs[j] = doubled % base
            carry = doubled >= base ? 1 : 0
        }
        if (carry > 0)
            limbs.push(carry)
    }
    let text = String(limbs[limbs.length - 1])
    for (let j = limbs.length - 2; j >= 0; --j)
        text += String(limbs[j] + base).substring(1)
    return text
}
