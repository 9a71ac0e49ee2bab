import QtQuick
import QtTest
import Oscillarium

TestCase {
    name: "QmlHelpers"
    when: windowShown

    DateConverter {
        id: converter
    }

    ValueFormatter {
        id: formatter
        value: 1234.5
    }

    function test_themeFromQml() {
        verify(Theme.pt9FontHeight > 0)
        compare(Theme.em(1), Math.round(Theme.pt9FontHeight))
        compare(Theme.em(0), 0)
        compare(Theme.fontHeight, Theme.pt9FontHeight)
        // Properties that begin with a capital letter are read like any other.
        verify(Theme.H1FontHeight > Theme.H3FontHeight)
        compare(Theme.H3CapsFont.capitalization, Font.AllUppercase)
        compare(Theme.H3UFont.underline, true)
        compare(Theme.monoFont.family, "Courier New")
        compare(Theme.displayFormatKclToPrintf("%f.3[mV]"), "%.3f[mV]")
        compare(Theme.displayFormatKclToPrintfUnitless("%f.3[mV]"), "%.3f")
        compare(Theme.numberFormat(3.14159, "%.4g"), "3.142")
        compare(Theme.numberFormat(3.14159, "%s"), "")
    }

    function test_themeIsNotCreatable() {
        var errors = ""
        try {
            Qt.createQmlObject("import Oscillarium; Theme {}", this, "themeInstance")
        } catch (e) {
            errors = e.qmlErrors.map(function (x) { return x.message }).join("; ")
        }
        verify(errors.indexOf("not creatable") >= 0, "creating Theme gave: \"" + errors + "\"")
    }

    function test_dateConverterFromQml() {
        converter.setMJD(58849, 86400)
        compare(converter.mjd, 58850)
        compare(converter.utcTimeString, "00:00:00")
        converter.setMJD(58849)
        compare(converter.mjd, 58849)
        compare(converter.convertDateToMJD(converter.convertMJDtoDate(60000, 3600)), 60000)
        compare(converter.date.getTime(), Date.UTC(2020, 0, 1))
    }

    function test_valueFormatterFromQml() {
        compare(formatter.formatted, "1234.5")
        formatter.kclFormat = "%f.2[V]"
        formatter.value = 1.005
        compare(formatter.formatted, "1[V]")
        formatter.kclFormat = ""
        compare(formatter.formatted, "1.005")
        formatter.value = NaN
        compare(formatter.formatted, "nan")
    }
}
