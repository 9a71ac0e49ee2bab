#pragma once

// The program's fonts, their heights, the size unit em and two number-text
// helpers, read by every QML page through the singleton Theme.

#include <QFont>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class Theme : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    QML_UNCREATABLE("Theme only exposes constants to QML.")

    Q_PROPERTY(QFont font READ font CONSTANT FINAL)
    Q_PROPERTY(double fontHeight READ fontHeight CONSTANT FINAL)
    Q_PROPERTY(QFont boldFont READ boldFont CONSTANT FINAL)
    Q_PROPERTY(double boldFontHeight READ boldFontHeight CONSTANT FINAL)
    Q_PROPERTY(QFont pt6Font READ pt6Font CONSTANT FINAL)
    Q_PROPERTY(double pt6FontHeight READ pt6FontHeight CONSTANT FINAL)
    Q_PROPERTY(QFont pt9Font READ pt9Font CONSTANT FINAL)
    Q_PROPERTY(double pt9FontHeight READ pt9FontHeight CONSTANT FINAL)
    Q_PROPERTY(QFont monoFont READ monoFont CONSTANT FINAL)
    Q_PROPERTY(double monoFontHeight READ monoFontHeight CONSTANT FINAL)
    Q_PROPERTY(double monoFontAvgCharWidth READ monoFontAvgCharWidth CONSTANT FINAL)
    Q_PROPERTY(QFont titleFont READ titleFont CONSTANT FINAL)
    Q_PROPERTY(double titleFontHeight READ titleFontHeight CONSTANT FINAL)
    Q_PROPERTY(QFont H1Font READ H1Font CONSTANT FINAL)
    Q_PROPERTY(double H1FontHeight READ H1FontHeight CONSTANT FINAL)
    Q_PROPERTY(QFont H2Font READ H2Font CONSTANT FINAL)
    Q_PROPERTY(double H2FontHeight READ H2FontHeight CONSTANT FINAL)
    Q_PROPERTY(QFont H3Font READ H3Font CONSTANT FINAL)
    Q_PROPERTY(double H3FontHeight READ H3FontHeight CONSTANT FINAL)
    Q_PROPERTY(QFont H3CapsFont READ H3CapsFont CONSTANT FINAL)
    Q_PROPERTY(double H3CapsFontHeight READ H3CapsFontHeight CONSTANT FINAL)
    Q_PROPERTY(QFont H3UFont READ H3UFont CONSTANT FINAL)
    Q_PROPERTY(double H3UFontHeight READ H3UFontHeight CONSTANT FINAL)

public:
    explicit Theme(QObject* parent = nullptr);

    // The fonts are made on first use, never before the application object
    // exists (Qt cannot make fonts without one), and live until exit.
    static QFont font();
    static double fontHeight();
    static QFont boldFont();
    static double boldFontHeight();
    static QFont pt6Font();
    static double pt6FontHeight();
    static QFont pt9Font();
    static double pt9FontHeight();
    static QFont monoFont();
    static double monoFontHeight();
    static double monoFontAvgCharWidth();
    static QFont titleFont();
    static double titleFontHeight();
    static QFont H1Font();
    static double H1FontHeight();
    static QFont H2Font();
    static double H2FontHeight();
    static QFont H3Font();
    static double H3FontHeight();
    static QFont H3CapsFont();
    static double H3CapsFontHeight();
    static QFont H3UFont();
    static double H3UFontHeight();

    // A parameter display format (such as %f.3[mV]) as a printf format that
    // keeps any bracketed unit as literal text ("%.3f[mV]").
    Q_INVOKABLE static QString displayFormatKclToPrintf(const QString& format);
    // The same with every bracketed unit removed, for chart axis labels.
    Q_INVOKABLE static QString displayFormatKclToPrintfUnitless(const QString& format);
    // The size unit of the pages: round(pt9FontHeight * scale), halves away from zero.
    Q_INVOKABLE static double em(double scale);
    // For tests of sizes built on em: em measures with this font height in
    // place of the 9-point font's; 0 (or less) gives the font's own back.
    static void setEmFontHeightForTesting(double height);
    // num printed with a printf format holding one floating conversion, at most
    // 31 characters; any other format gives "".
    Q_INVOKABLE static QString numberFormat(double num, const QString& format);
};
