#pragma once

// Reading the manifest's XML into a DOM, exactly: every character of the document's text
// is kept (Qt's own DOM reader drops text that is only white space), and no entity is
// ever declared, expanded or fetched.

#include <QByteArray>
#include <QDomDocument>
#include <QDomElement>
#include <QString>

// Parses the bytes (their encoding declaration applies). Raises EUpdaterException with the
// parser's message and position, or with the refusal of entities.
QDomDocument ParseManifestXml(const QByteArray& text);

// The character data (text and CDATA sections) of the element and all its descendants,
// concatenated as written; comments and processing instructions are left out.
QString ElementText(const QDomElement& element);
