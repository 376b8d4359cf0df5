// Helper functions the scripts of forms commonly call to format, check
// and total their fields. They run in each document's script context
// before the document's own scripts.

function AFMakeNumber(value) {
    if (typeof value === "number")
        return value;
    if (typeof value !== "string")
        return null;
    var text = value.replace(/[^0-9.,+\-]/g, "");
    // A lone comma is taken as the decimal separator.
    if (text.indexOf(".") < 0 && /,\d{1,2}$/.test(text))
        text = text.replace(",", ".");
    text = text.replace(/,/g, "");
    if (text === "" || isNaN(Number(text)))
        return null;
    return Number(text);
}

// sepStyle: 0 "1,234.56", 1 "1234.56", 2 "1.234,56", 3 "1234,56".
// negStyle: 0 "-", 1 red (shown as "-"), 2 "(...)", 3 red "(...)".
function AFNumber_Format(nDec, sepStyle, negStyle, currStyle, strCurrency, bCurrencyPrepend) {
    if (event.value === "" || event.value === null || event.value === undefined)
        return;
    var n = AFMakeNumber(event.value);
    if (n === null) {
        event.value = "";
        return;
    }
    var text = util.printf("%," + (sepStyle | 0) + "." + (nDec | 0) + "f", Math.abs(n));
    if (strCurrency)
        text = bCurrencyPrepend ? strCurrency + text : text + strCurrency;
    if (n < 0)
        text = negStyle === 2 || negStyle === 3 ? "(" + text + ")" : "-" + text;
    event.value = text;
}

function AFNumber_Keystroke(nDec, sepStyle) {
    var allowed = sepStyle > 1 ? /^[0-9,\-]*$/ : /^[0-9.\-]*$/;
    if (event.willCommit) {
        if (event.value !== "" && AFMakeNumber(event.value) === null) {
            app.alert(IDS_INVALID_VALUE);
            event.rc = false;
        }
        return;
    }
    if (!allowed.test(event.change))
        event.rc = false;
}

function AFPercent_Format(nDec, sepStyle) {
    if (event.value === "")
        return;
    var n = AFMakeNumber(event.value);
    if (n === null)
        return;
    event.value = util.printf("%," + (sepStyle | 0) + "." + (nDec | 0) + "f", n * 100) + "%";
}

function AFPercent_Keystroke(nDec, sepStyle) {
    AFNumber_Keystroke(nDec, sepStyle);
}

// cFunction: "SUM", "PRD", "AVG", "MIN" or "MAX" over the named fields
// (an array of names or one comma-separated text).
function AFSimple_Calculate(cFunction, cFields) {
    var names = typeof cFields === "string" ? cFields.split(",") : cFields;
    var values = [];
    for (var i = 0; i < names.length; i++) {
        var field = getField(String(names[i]).trim());
        if (!field)
            continue;
        var kids = field.getArray();
        for (var j = 0; j < kids.length; j++) {
            var n = AFMakeNumber(kids[j].value);
            values.push(n === null ? 0 : n);
        }
    }
    var result = cFunction === "PRD" ? 1 : 0;
    if (cFunction === "MIN" || cFunction === "MAX")
        result = values.length ? values[0] : 0;
    for (var k = 0; k < values.length; k++) {
        var v = values[k];
        if (cFunction === "SUM" || cFunction === "AVG")
            result += v;
        else if (cFunction === "PRD")
            result *= v;
        else if (cFunction === "MIN")
            result = Math.min(result, v);
        else if (cFunction === "MAX")
            result = Math.max(result, v);
    }
    if (cFunction === "AVG")
        result = values.length ? result / values.length : 0;
    event.value = result;
}

function AFRange_Validate(bGreaterThan, nGreaterThan, bLessThan, nLessThan) {
    if (event.value === "")
        return;
    var n = AFMakeNumber(event.value);
    if (n === null)
        return;
    var message = "";
    if (bGreaterThan && bLessThan && (n < nGreaterThan || n > nLessThan))
        message = util.printf(IDS_GT_AND_LT, nGreaterThan, nLessThan);
    else if (bGreaterThan && !bLessThan && n < nGreaterThan)
        message = util.printf(IDS_GREATER_THAN, nGreaterThan);
    else if (bLessThan && !bGreaterThan && n > nLessThan)
        message = util.printf(IDS_LESS_THAN, nLessThan);
    if (message !== "") {
        app.alert(message, 0);
        event.rc = false;
    }
}

function AFDate_FormatEx(cFormat) {
    if (event.value === "")
        return;
    var date = util.scand(cFormat, event.value) || util.scand("yyyy-mm-dd", event.value);
    if (date)
        event.value = util.printd(cFormat, date);
}

function AFDate_KeystrokeEx(cFormat) {
    if (!event.willCommit || event.value === "")
        return;
    if (!util.scand(cFormat, event.value)) {
        app.alert(IDS_INVALID_DATE + " [ " + event.targetName + " ] " + IDS_INVALID_DATE2 + " " + cFormat);
        event.rc = false;
    }
}
