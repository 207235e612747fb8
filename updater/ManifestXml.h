#pragma once

// Reading the manifest's XML into a DOM, exactly: every character of the document's text
// is kept (Qt's own DOM reader drops text that is only white space), and no entity is
// ever declared, expanded or fetched.
//
// Only an authenticated manifest reaches this reader, so its limits guard against the
// maker's own mistakes: a manifest deeper, wider or longer than any real one is refused
// before the work grows with its shape (the XML reader's cost grows with the square of the
// attributes of one element, and a DOM is freed recursively).

#include <QByteArray>
#include <QDomDocument>
#include <QDomElement>
#include <QString>

namespace ManifestLimits {
// Levels of element nesting, the root element being level 1.
inline constexpr int kMaxDepth = 16;
// Attributes (namespace declarations included) of one element.
inline constexpr int kMaxAttributes = 64;
// Entries: element children of the root.
inline constexpr int kMaxEntries = 10000;
// Elements in all: room for every entry's children, while a DOM of a million small elements
// (4 MiB of them in one entry) would take seconds to build.
inline constexpr int kMaxElements = 200000;

// %1: the limit.
inline const QString TooDeep =
    QStringLiteral("The update information nests its elements deeper than %1 levels and was refused.");
inline const QString TooManyAttributes =
    QStringLiteral("An element of the update information has more than %1 attributes and was refused.");
inline const QString TooManyEntries =
    QStringLiteral("The update information has more than %1 entries and was refused.");
inline const QString TooManyElements =
    QStringLiteral("The update information has more than %1 elements and was refused.");
} // namespace ManifestLimits

// Parses the bytes (their encoding declaration applies). Raises EUpdaterException with the
// parser's message and position, with the refusal of entities, or with the refusal of a
// manifest beyond ManifestLimits.
QDomDocument ParseManifestXml(const QByteArray& text);

// The character data (text and CDATA sections) of the element and all its descendants,
// concatenated as written; comments and processing instructions are left out. Walks the
// tree without recursion.
QString ElementText(const QDomElement& element);
