#pragma once

// The guide laid out on A4 pages and written as a PDF file: the document's
// pages, a headline kept off the foot of a page, the page numbers in the
// contents and at the foot of every page after the title page.

#include <QString>

class GuideDocument;

namespace guidepdf {

// The width of the text on a page, in document pixels (1/96 in): the
// widest a picture is drawn.
qreal textWidth();

// False, with *error, when the file cannot be written.
bool write(GuideDocument& guide, const QString& path, const QString& title, QString* error);

} // namespace guidepdf
