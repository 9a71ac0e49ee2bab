#pragma once

// How one column of an imported text file becomes a telemetry series: its
// parameter name, kind of value and unit, from the column's header, its
// first value and the device database's column mapping.

#include "core/units/Unit.h"
#include "core/value/Value.h"

#include <QByteArray>
#include <QString>

class ImportColumn
{
public:
    ImportColumn(int index, const QString& header, const QString& firstValue, const kest::Value& entry);

    // The record for a column of a file of the kind ("csv" or "phd"), with
    // the entry of the "importing.columns" mapping for its header.
    static ImportColumn forFile(const QString& kind, int index, const QByteArray& header, const QByteArray& firstValue);

    // The unit a header ends in, "(unit)" or after the last blank, as a
    // vector of its factor (1.0 when none); position gets where the unit
    // part begins. The fallback and -1 when there is none.
    static kest::Value parseHeaderUnit(const QString& text, int& position, const kest::Value& fallback);
    // A bracketed unit text or one of the short spreadsheet spellings.
    static bool parseUnitText(const QString& text, kest::Unit& out);
    // A parameter name from a header: its letters and digits, blanks as "_";
    // "Column<n>" when nothing is left (n counts from 1).
    static QString parameterName(const QString& header, int n);
    // A double, a hexadecimal integer or "---".
    static bool isNumeric(const QString& text);
    // A plain number, an integer, a vector or a boolean.
    static bool isNumberLike(const kest::Value& v);

    int index;
    QString header;
    kest::Value archetype;
    QString parameter; // empty: not imported
    kest::Value nativeUnits;
    kest::Value units;

    // The series' value type: 1 boolean, 3 number, 4 vector.
    int valueType() const;
    kest::Unit unit() const { return units.vectorUnit(); }
};
