.pragma library

// Script files offered to a command line: the Lua line that starts one, and
// whether a drag carries one.

function threeDigits(code) {
    return (code < 10 ? "00" : code < 100 ? "0" : "") + code
}

// "launch(" and the path as a Lua string literal, then ")". Backslashes and
// double quotes are escaped, and so is every control character (as a
// three-digit decimal escape, which a following digit cannot extend): a file
// name may hold all of them, and the line must call launch with exactly that
// name and never run any part of it as code.
function launchLine(path) {
    let literal = ""
    for (let i = 0; i < path.length; ++i) {
        const c = path[i]
        const code = path.charCodeAt(i)
        if (c === "\\")
            literal += "\\\\"
        else if (c === "\"")
            literal += "\\\""
        else if (code < 0x20 || code === 0x7F)
            literal += "\\" + threeDigits(code)
        else
            literal += c
    }
    return "launch(\"" + literal + "\")"
}

// The local path (pathFromUrl) of the one URL a drag carries when it ends
// in one of the suffixes (lower case; the path in any case); else "". A URL
// that is no local file gives an empty path and so is refused.
function droppedFile(urls, pathFromUrl, suffixes) {
    if (!urls || urls.length !== 1)
        return ""
    const path = String(pathFromUrl(urls[0]))
    const lower = path.toLowerCase()
    return suffixes.some(suffix => lower.endsWith(suffix)) ? path : ""
}

// A drag carries a script file when it carries exactly one URL whose local
// path (pathFromUrl) ends in ".lua" in any case.
function isScriptDrop(urls, pathFromUrl) {
    return droppedFile(urls, pathFromUrl, [".lua"]) !== ""
}
