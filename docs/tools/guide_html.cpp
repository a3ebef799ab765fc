// guide_html: turns the guide's Markdown pages into HTML with Qt's own
// Markdown reader, at build time.
//
//   guide_html SOURCE_DIR OUTPUT_DIR
//
// Every SOURCE_DIR/*.md becomes OUTPUT_DIR/*.html; links to another page
// ("clock.md", "clock.md#sync") are rewritten to its HTML file; the files
// under SOURCE_DIR/images are copied beside. The page title is its first
// heading. Exit status 1 when a page cannot be read or written.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <cstdio>

namespace {

QString htmlLink(const QString &href) {
    static const QRegularExpression page(QStringLiteral("^([A-Za-z0-9_.-]+)\\.md(#.*)?$"));
    const QRegularExpressionMatch m = page.match(href);
    if (!m.hasMatch()) return href;
    return m.captured(1) + QStringLiteral(".html") + m.captured(2);
}

void rewriteLinks(QTextDocument &doc) {
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            QTextCharFormat fmt = f.charFormat();
            if (!fmt.isAnchor()) continue;
            const QString to = htmlLink(fmt.anchorHref());
            if (to == fmt.anchorHref()) continue;
            fmt.setAnchorHref(to);
            QTextCursor c(&doc);
            c.setPosition(f.position());
            c.setPosition(f.position() + f.length(), QTextCursor::KeepAnchor);
            c.setCharFormat(fmt);
        }
    }
}

QString firstHeading(const QString &markdown) {
    for (const QString &line : markdown.split('\n'))
        if (line.startsWith(QLatin1String("# "))) return line.mid(2).trimmed();
    return QStringLiteral("Phasewarden");
}

bool convert(const QString &in, const QString &out) {
    QFile src(in);
    if (!src.open(QIODevice::ReadOnly)) return false;
    const QString markdown = QString::fromUtf8(src.readAll());
    QTextDocument doc;
    doc.setMarkdown(markdown);
    doc.setMetaInformation(QTextDocument::DocumentTitle, firstHeading(markdown));
    rewriteLinks(doc);
    const QString html = doc.toHtml();  // states its encoding (utf-8)
    QFile dst(out);
    if (!dst.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return dst.write(html.toUtf8()) >= 0;
}

}  // namespace

int main(int argc, char **argv) {
    // Fonts and a display are not needed to lay out text for export.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fputs("usage: guide_html SOURCE_DIR OUTPUT_DIR\n", stderr);
        return 2;
    }
    const QDir src(QString::fromLocal8Bit(argv[1]));
    const QString outDir = QString::fromLocal8Bit(argv[2]);
    if (!QDir().mkpath(outDir + "/images")) return 1;
    int failed = 0;
    for (const QFileInfo &md : src.entryInfoList({QStringLiteral("*.md")}, QDir::Files, QDir::Name)) {
        if (!convert(md.filePath(), outDir + "/" + md.completeBaseName() + ".html")) {
            std::fprintf(stderr, "guide_html: %s: cannot convert\n", qPrintable(md.filePath()));
            ++failed;
        }
    }
    const QDir images(src.filePath(QStringLiteral("images")));
    for (const QFileInfo &f : images.entryInfoList(QDir::Files)) {
        const QString to = outDir + "/images/" + f.fileName();
        QFile::remove(to);
        if (!QFile::copy(f.filePath(), to)) ++failed;
    }
    return failed ? 1 : 0;
}
