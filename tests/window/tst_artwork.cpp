// The window's pictures: built in, the same pixels as their PNG files, and drawn without any of
// Qt's image plugins.
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QtTest>

#include "support/WindowRig.h"
#include "window/Artwork.h"
#include "window/TfrmPrincipal.h"

using namespace tallomir;
using namespace tallomir::test;

namespace {

// The image-format plugins that the process has loaded, by their paths.
QStringList ImagePluginsLoaded() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly | QIODevice::Text))
        return {QStringLiteral("(no /proc/self/maps)")};
    QStringList found;
    for (const QByteArray& line : maps.readAll().split('\n'))
        if (line.contains("/imageformats/"))
            found << QString::fromLocal8Bit(line.mid(line.indexOf('/')));
    found.removeDuplicates();
    return found;
}

} // namespace

class TestArtwork : public QObject {
    Q_OBJECT
  private slots:
    // First, before anything here reads a PNG file.
    void windowLoadsNoImagePlugin() {
        WindowRig rig;
        rig.form->show();
        QVERIFY(QTest::qWaitForWindowExposed(rig.form.get()));
        QVERIFY(!rig.form->windowIcon().isNull());
        QVERIFY(!rig.form->ImageList[0].isNull());
        QCOMPARE(ImagePluginsLoaded(), QStringList());
    }

    void samePixelsAsThePng_data() {
        QTest::addColumn<int>("picture");
        QTest::addColumn<QString>("file");
        QTest::newRow("start") << int(Artwork::Start) << QStringLiteral("start.png");
        QTest::newRow("stop") << int(Artwork::Stop) << QStringLiteral("stop.png");
        QTest::newRow("folder") << int(Artwork::Folder) << QStringLiteral("folder.png");
        QTest::newRow("bullet") << int(Artwork::Bullet) << QStringLiteral("bullet.png");
        QTest::newRow("main icon") << int(Artwork::MainIcon) << QStringLiteral("mainicon.png");
        QTest::newRow("tray") << int(Artwork::Tray) << QStringLiteral("tray.png");
    }
    void samePixelsAsThePng() {
        QFETCH(int, picture);
        QFETCH(QString, file);
        // The pixmap that the file itself gives.
        const QImage png = QPixmap(QStringLiteral(TALLOMIR_ARTWORK_DIR "/") + file).toImage();
        QVERIFY(!png.isNull());
        const QImage built = ArtworkPixmap(static_cast<Artwork>(picture)).toImage();
        QCOMPARE(built.size(), png.size());
        QCOMPARE(built.hasAlphaChannel(), png.hasAlphaChannel());
        QCOMPARE(built.convertToFormat(QImage::Format_ARGB32),
                 png.convertToFormat(QImage::Format_ARGB32));
    }
};

QTEST_MAIN(TestArtwork)
#include "tst_artwork.moc"
