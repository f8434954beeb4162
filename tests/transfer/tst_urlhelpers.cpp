#include "UrlHelpers.h"

#include <QTest>

#include <utility>

using Kind = UrlParts::Kind;
using namespace Qt::StringLiterals;
Q_DECLARE_METATYPE(UrlParts::Kind)

class TestUrlHelpers : public QObject {
    Q_OBJECT

private slots:
    void splitURL_data();
    void splitURL();
    void secureScheme_data();
    void secureScheme();
    void tunnelAuthority_data();
    void tunnelAuthority();
    void splitHostPort_data();
    void splitHostPort();
    void loopbackHost_data();
    void loopbackHost();
    void requestTarget_data();
    void requestTarget();
    void asciiAddress_data();
    void asciiAddress();
    void urlEncode_data();
    void urlEncode();
    void resolveLocation_data();
    void resolveLocation();
    void resolveLocationFromSecurePage_data();
    void resolveLocationFromSecurePage();
};

void TestUrlHelpers::splitURL_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("page");
    QTest::newRow("path and query") << "http://host/a/b?c=1" << Kind::Absolute << "host"
                                    << "/a/b?c=1";
    QTest::newRow("fragment kept") << "http://host/a#top" << Kind::Absolute << "host"
                                   << "/a#top";
    QTest::newRow("port stays in server name") << "http://host:8080/x" << Kind::Absolute << "host:8080"
                                               << "/x";
    QTest::newRow("no path") << "http://host" << Kind::Absolute << "host"
                             << "/";
    QTest::newRow("query without path") << "http://host?q=1" << Kind::Absolute << "host"
                                        << "/?q=1";
    QTest::newRow("scheme in capitals") << "HTTP://Host/X" << Kind::Absolute << "Host"
                                        << "/X";
    QTest::newRow("mixed case scheme") << "hTtP://host/x" << Kind::Absolute << "host"
                                       << "/x";
    QTest::newRow("blanks around") << " \thttp://host/x \t" << Kind::Absolute << "host"
                                   << "/x";
    QTest::newRow("blank inside path") << "http://host/a b" << Kind::Absolute << "host"
                                       << "/a b";
    QTest::newRow("ipv6 literal") << "http://[::1]:81/x" << Kind::Absolute << "[::1]:81"
                                  << "/x";
    QTest::newRow("bare path") << "/video.flv" << Kind::BarePath << ""
                               << "";
    QTest::newRow("https") << "https://host/x" << Kind::Absolute << "host"
                           << "/x";
    QTest::newRow("https in capitals") << "HTTPS://Host/X" << Kind::Absolute << "Host"
                                       << "/X";
    QTest::newRow("https with port") << "hTTpS://host:8443/x?y" << Kind::Absolute << "host:8443"
                                     << "/x?y";
    QTest::newRow("https without path") << "https://host" << Kind::Absolute << "host"
                                        << "/";
    QTest::newRow("https port zero") << "https://host:0/x" << Kind::Invalid << "host:0"
                                     << "/x";
    QTest::newRow("https empty host") << "https:///x" << Kind::Invalid << ""
                                      << "/x";
    QTest::newRow("ftps") << "ftps://host/x" << Kind::Unsupported << ""
                          << "";
    QTest::newRow("https without slashes") << "https:host/x" << Kind::Unsupported << ""
                                           << "";
    QTest::newRow("ftp") << "ftp://host/x" << Kind::Unsupported << ""
                         << "";
    QTest::newRow("no scheme") << "host/x" << Kind::Invalid << ""
                               << "";
    QTest::newRow("empty") << "" << Kind::Invalid << ""
                           << "";
    QTest::newRow("empty host") << "http:///x" << Kind::Invalid << ""
                                << "/x";
    QTest::newRow("port zero") << "http://host:0/x" << Kind::Invalid << "host:0"
                               << "/x";
    QTest::newRow("port too large") << "http://host:65536/x" << Kind::Invalid << "host:65536"
                                    << "/x";
    QTest::newRow("port not a number") << "http://host:8o/x" << Kind::Invalid << "host:8o"
                                       << "/x";
    QTest::newRow("login in address") << "http://u:p@host/x" << Kind::Invalid << "u:p@host"
                                      << "/x";
    QTest::newRow("line feed") << "http://host/x\nEvil: 1" << Kind::Forbidden << ""
                               << "";
    QTest::newRow("carriage return") << "http://host/x\r" << Kind::Forbidden << ""
                                     << "";
    QTest::newRow("nul") << QString("http://host/x") + QChar(0) << Kind::Forbidden << ""
                         << "";
    QTest::newRow("line feed in bare path") << "/x\n"
                                            << Kind::Forbidden << ""
                                            << "";
}

void TestUrlHelpers::splitURL()
{
    QFETCH(QString, url);
    QFETCH(Kind, kind);
    QFETCH(QString, server);
    QFETCH(QString, page);
    const UrlParts parts = SplitURL(url);
    QCOMPARE(parts.kind, kind);
    QCOMPARE(parts.serverName, server);
    QCOMPARE(parts.pageName, page);
}

void TestUrlHelpers::secureScheme_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("secure");
    QTest::addColumn<int>("port");
    QTest::newRow("http") << "http://host/x" << false << 80;
    QTest::newRow("http with port") << "http://host:443/x" << false << 443;
    QTest::newRow("https") << "https://host/x" << true << 443;
    QTest::newRow("https in capitals") << "HTTPS://host/x" << true << 443;
    QTest::newRow("https with port") << "https://host:80/x" << true << 80;
    QTest::newRow("https ipv6") << "https://[::1]/x" << true << 443;
}

// The scheme decides the port when the address names none.
void TestUrlHelpers::secureScheme()
{
    QFETCH(QString, url);
    QFETCH(bool, secure);
    QFETCH(int, port);
    const UrlParts parts = SplitURL(url);
    QCOMPARE(parts.kind, Kind::Absolute);
    QCOMPARE(parts.secure, secure);
    const std::optional<HostPort> server = SplitHostPort(parts.serverName, parts.secure ? kHttpsPort : kHttpPort);
    QVERIFY(server);
    QCOMPARE(int(server->port), port);
    // The "Host: " line names the port only when the address did.
    QCOMPARE(QString::fromLatin1(server->wireServerName), parts.serverName);
}

void TestUrlHelpers::tunnelAuthority_data()
{
    QTest::addColumn<QString>("serverName");
    QTest::addColumn<QByteArray>("authority");
    QTest::newRow("default port written") << "host" << QByteArray("host:443");
    QTest::newRow("port kept") << "host:8443" << QByteArray("host:8443");
    QTest::newRow("ipv4") << "127.0.0.1:5" << QByteArray("127.0.0.1:5");
    QTest::newRow("ipv6 keeps brackets") << "[::1]" << QByteArray("[::1]:443");
    QTest::newRow("international name in ASCII") << "пример.рф:444" << QByteArray("xn--e1afmkfd.xn--p1ai:444");
}

void TestUrlHelpers::tunnelAuthority()
{
    QFETCH(QString, serverName);
    QFETCH(QByteArray, authority);
    const std::optional<HostPort> server = SplitHostPort(serverName, kHttpsPort);
    QVERIFY(server);
    QCOMPARE(TunnelAuthority(*server), authority);
}

void TestUrlHelpers::loopbackHost_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("loopback");
    QTest::newRow("localhost") << "localhost" << true;
    QTest::newRow("localhost, capitals and the root dot") << "LocalHost." << true;
    QTest::newRow("a name under localhost") << "svc.localhost" << true;
    QTest::newRow("127.0.0.1") << "127.0.0.1" << true;
    QTest::newRow("all of 127/8") << "127.200.3.4" << true;
    QTest::newRow("::1") << "::1" << true;
    QTest::newRow("::1 written out") << "0:0:0:0:0:0:0:1" << true;
    QTest::newRow("ipv4-mapped") << "::ffff:127.0.0.1" << true;
    QTest::newRow("a name that only begins so") << "localhost.example" << false;
    QTest::newRow("a name ending so without a dot") << "mylocalhost" << false;
    QTest::newRow("128.0.0.1") << "128.0.0.1" << false;
    QTest::newRow("a private address") << "192.168.1.2" << false;
    QTest::newRow("the unspecified address") << "0.0.0.0" << false;
    QTest::newRow("ipv4-mapped elsewhere") << "::ffff:10.0.0.1" << false;
    QTest::newRow("a name") << "video.example" << false;
}

void TestUrlHelpers::loopbackHost()
{
    QFETCH(QString, host);
    QFETCH(bool, loopback);
    QCOMPARE(IsLoopbackHost(host), loopback);
}

void TestUrlHelpers::splitHostPort_data()
{
    QTest::addColumn<QString>("serverName");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QByteArray>("wire");
    QTest::newRow("plain") << "host" << true << "host" << 80 << QByteArray("host");
    QTest::newRow("with port") << "host:8080" << true << "host" << 8080 << QByteArray("host:8080");
    QTest::newRow("capitals kept") << "Host.EXAMPLE" << true << "Host.EXAMPLE" << 80 << QByteArray("Host.EXAMPLE");
    QTest::newRow("ipv4") << "127.0.0.1:5" << true << "127.0.0.1" << 5 << QByteArray("127.0.0.1:5");
    QTest::newRow("ipv6") << "[::1]" << true << "::1" << 80 << QByteArray("[::1]");
    QTest::newRow("ipv6 with port") << "[::1]:81" << true << "::1" << 81 << QByteArray("[::1]:81");
    QTest::newRow("cyrillic host") << "пример.рф:81" << true << "xn--e1afmkfd.xn--p1ai" << 81
                                   << QByteArray("xn--e1afmkfd.xn--p1ai:81");
    QTest::newRow("empty") << "" << false << "" << 0 << QByteArray();
    QTest::newRow("only port") << ":80" << false << "" << 0 << QByteArray();
    QTest::newRow("empty port") << "host:" << false << "" << 0 << QByteArray();
    QTest::newRow("port 65535") << "host:65535" << true << "host" << 65535 << QByteArray("host:65535");
    QTest::newRow("port 99999") << "host:99999" << false << "" << 0 << QByteArray();
    QTest::newRow("two colons") << "a:1:2" << false << "" << 0 << QByteArray();
    QTest::newRow("blank") << "ho st" << false << "" << 0 << QByteArray();
    QTest::newRow("unclosed bracket") << "[::1" << false << "" << 0 << QByteArray();
}

void TestUrlHelpers::splitHostPort()
{
    QFETCH(QString, serverName);
    QFETCH(bool, valid);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QByteArray, wire);
    const std::optional<HostPort> result = SplitHostPort(serverName);
    QCOMPARE(result.has_value(), valid);
    if (!valid)
        return;
    QCOMPARE(result->host, host);
    QCOMPARE(int(result->port), port);
    QCOMPARE(result->wireServerName, wire);
}

void TestUrlHelpers::requestTarget_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QByteArray>("target");
    QTest::newRow("plain") << "/a/b.flv?c=1&d=%2F" << QByteArray("/a/b.flv?c=1&d=%2F");
    QTest::newRow("fragment dropped") << "/a#top" << QByteArray("/a");
    QTest::newRow("blank") << "/a b" << QByteArray("/a%20b");
    QTest::newRow("tab and delete") << QString("/a\tb") + QChar(0x7F) << QByteArray("/a%09b%7F");
    QTest::newRow("cyrillic in windows-1251") << "/Аб" << QByteArray("/%C0%E1");
    QTest::newRow("outside the code page in utf-8") << "/é" << QByteArray("/%C3%A9");
    QTest::newRow("astral character") << "/😀" << QByteArray("/%F0%9F%98%80");
    QTest::newRow("visible ascii stays") << "/~!$'()*+,;=:@[]" << QByteArray("/~!$'()*+,;=:@[]");
}

void TestUrlHelpers::requestTarget()
{
    QFETCH(QString, page);
    QFETCH(QByteArray, target);
    QCOMPARE(EncodeRequestTarget(page), target);
}

void TestUrlHelpers::asciiAddress_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("ascii");
    QTest::newRow("ascii stays as it is") << "  http://Host.example/a b?c=%41&d#e "
                                          << "  http://Host.example/a b?c=%41&d#e ";
    QTest::newRow("cyrillic path") << "http://example.com/Тё"
                                   << "http://example.com/%D0%A2%D1%91";
    QTest::newRow("cyrillic and chinese") << "http://example.com/Жук中文"
                                          << "http://example.com/%D0%96%D1%83%D0%BA%E4%B8%AD%E6%96%87";
    QTest::newRow("host, query and fragment") << "https://пример.рф:8443/видео?q=ё#я"
                                              << "https://xn--e1afmkfd.xn--p1ai:8443/%D0%B2%D0%B8%D0%B4%D0%B5%D0%BE"
                                                 "?q=%D1%91#%D1%8F";
    QTest::newRow("user-info") << "http://иван:пароль@example.com/ж"
                               << "http://%D0%B8%D0%B2%D0%B0%D0%BD:%D0%BF%D0%B0%D1%80%D0%BE%D0%BB%D1%8C@example.com/"
                                  "%D0%B6";
    QTest::newRow("no scheme: the host comes first") << "пример.рф/a?u=http://ё"
                                                     << "xn--e1afmkfd.xn--p1ai/a?u=http://%D1%91";
    QTest::newRow("no scheme, a port") << "localhost:8080/ё"
                                       << "localhost:8080/%D1%91";
    QTest::newRow("a character beyond the basic plane")
        << QStringLiteral("http://e.com/\U0001F600") << "http://e.com/%F0%9F%98%80";
    QTest::newRow("a percent sign stays") << "http://e.com/100%/ё"
                                          << "http://e.com/100%/%D1%91";
    QTest::newRow("no-break blanks around go") << QStringLiteral("\u00A0http://e.com/ё\u00A0") << "http://e.com/%D1%91";
}

void TestUrlHelpers::asciiAddress()
{
    QFETCH(QString, address);
    QFETCH(QString, ascii);
    QCOMPARE(ToAsciiAddress(address), ascii);
}

void TestUrlHelpers::urlEncode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("encoded");
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("letters and digits") << "abcXYZ019"
                                        << "abcXYZ019";
    QTest::newRow("dot") << "a.b"
                         << "a%2Eb";
    QTest::newRow("line feed") << "\n"
                               << "%0A";
    QTest::newRow("blank") << "a b"
                           << "a+b";
    QTest::newRow("cyrillic A") << "А"
                                << "%C0";
    QTest::newRow("punctuation") << "-_~:/?=&"
                                 << "%2D%5F%7E%3A%2F%3F%3D%26";
    QTest::newRow("low code has leading zero") << QString(QChar(1)) << "%01";
    QTest::newRow("plus itself") << "+"
                                 << "%2B";
    QTest::newRow("percent itself") << "%"
                                    << "%25";
    QTest::newRow("page address") << "http://www.youtube.com/watch?v=ab_C"
                                  << "http%3A%2F%2Fwww%2Eyoutube%2Ecom%2Fwatch%3Fv%3Dab%5FC";
    QTest::newRow("ya and yo") << "яЁ"
                               << "%FF%A8";
    QTest::newRow("outside the code page in utf-8") << "é"
                                                    << "%C3%A9";
    QTest::newRow("chinese in utf-8") << "漢"
                                      << "%E6%BC%A2";
}

void TestUrlHelpers::urlEncode()
{
    QFETCH(QString, text);
    QFETCH(QString, encoded);
    QCOMPARE(URLEncode(text), encoded);
}

void TestUrlHelpers::resolveLocation_data()
{
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("resolved");
    QTest::newRow("absolute") << "http://other/x.flv"
                              << "/a/b"
                              << "http://other/x.flv";
    QTest::newRow("absolute in capitals") << "HTTP://other/x"
                                          << "/a/b"
                                          << "HTTP://other/x";
    QTest::newRow("https stays for the address check") << "https://other/x"
                                                       << "/a"
                                                       << "https://other/x";
    QTest::newRow("scheme-relative") << "//other:81/p"
                                     << "/a/b"
                                     << "http://other:81/p";
    QTest::newRow("path") << "/x.flv"
                          << "/a/b"
                          << "/x.flv";
    QTest::newRow("relative") << "p.flv"
                              << "/a/b?x=/y"
                              << "/a/p.flv";
    QTest::newRow("relative from root") << "p.flv"
                                        << "/"
                                        << "/p.flv";
    QTest::newRow("relative from directory") << "p.flv"
                                             << "/a/"
                                             << "/a/p.flv";
    QTest::newRow("relative subfolder") << "s/p.flv"
                                        << "/a/b"
                                        << "/a/s/p.flv";
    QTest::newRow("query only") << "?page=2"
                                << "/a/b?page=1"
                                << "/a/b?page=2";
    QTest::newRow("blanks around") << "  /x  "
                                   << "/a"
                                   << "/x";
    QTest::newRow("up from a deep page") << "../moo.html/490002"
                                         << "/we/are/all/twits/1234"
                                         << "/we/are/all/moo.html/490002";
    QTest::newRow("dots in an absolute address") << "http://other/a/./b/../c?x=/../y"
                                                 << "/a"
                                                 << "http://other/a/c?x=/../y";
    QTest::newRow("dots in a scheme-relative address") << "//other/a/../p"
                                                       << "/a/b"
                                                       << "http://other/p";
    QTest::newRow("dots in a path") << "/a/../../x.flv"
                                    << "/a/b"
                                    << "/x.flv";

    // The examples of RFC 3986, 5.4, from its base "http://a/b/c/d;p?q": what stays on the same server is the
    // path alone.
    const QString base = u"/b/c/d;p?q"_s;
    const QList<std::pair<QString, QString>> examples = {
        // Normal examples.
        {u"g:h"_s, u"g:h"_s},
        {u"g"_s, u"/b/c/g"_s},
        {u"./g"_s, u"/b/c/g"_s},
        {u"g/"_s, u"/b/c/g/"_s},
        {u"/g"_s, u"/g"_s},
        {u"//g"_s, u"http://g"_s},
        {u"?y"_s, u"/b/c/d;p?y"_s},
        {u"g?y"_s, u"/b/c/g?y"_s},
        {u"#s"_s, u"/b/c/d;p?q#s"_s},
        {u"g#s"_s, u"/b/c/g#s"_s},
        {u"g?y#s"_s, u"/b/c/g?y#s"_s},
        {u";x"_s, u"/b/c/;x"_s},
        {u"g;x"_s, u"/b/c/g;x"_s},
        {u"g;x?y#s"_s, u"/b/c/g;x?y#s"_s},
        {u""_s, u"/b/c/d;p?q"_s},
        {u"."_s, u"/b/c/"_s},
        {u"./"_s, u"/b/c/"_s},
        {u".."_s, u"/b/"_s},
        {u"../"_s, u"/b/"_s},
        {u"../g"_s, u"/b/g"_s},
        {u"../.."_s, u"/"_s},
        {u"../../"_s, u"/"_s},
        {u"../../g"_s, u"/g"_s},
        // Abnormal examples.
        {u"../../../g"_s, u"/g"_s},
        {u"../../../../g"_s, u"/g"_s},
        {u"/./g"_s, u"/g"_s},
        {u"/../g"_s, u"/g"_s},
        {u"g."_s, u"/b/c/g."_s},
        {u".g"_s, u"/b/c/.g"_s},
        {u"g.."_s, u"/b/c/g.."_s},
        {u"..g"_s, u"/b/c/..g"_s},
        {u"./../g"_s, u"/b/g"_s},
        {u"./g/."_s, u"/b/c/g/"_s},
        {u"g/./h"_s, u"/b/c/g/h"_s},
        {u"g/../h"_s, u"/b/c/h"_s},
        {u"g;x=1/./y"_s, u"/b/c/g;x=1/y"_s},
        {u"g;x=1/../y"_s, u"/b/c/y"_s},
        {u"g?y/./x"_s, u"/b/c/g?y/./x"_s},
        {u"g?y/../x"_s, u"/b/c/g?y/../x"_s},
        {u"g#s/./x"_s, u"/b/c/g#s/./x"_s},
        {u"g#s/../x"_s, u"/b/c/g#s/../x"_s},
        {u"http:g"_s, u"http:g"_s},
    };
    for (const auto &[location, resolved] : examples)
        QTest::addRow("RFC 3986: \"%s\"", qPrintable(location)) << location << base << resolved;
}

void TestUrlHelpers::resolveLocation()
{
    QFETCH(QString, location);
    QFETCH(QString, current);
    QFETCH(QString, resolved);
    QCOMPARE(ResolveLocation(location, current), resolved);
}

void TestUrlHelpers::resolveLocationFromSecurePage_data()
{
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("resolved");
    QTest::newRow("scheme-relative stays secure") << "//other/p"
                                                  << "https://other/p";
    QTest::newRow("absolute http kept") << "http://other/p"
                                        << "http://other/p";
    QTest::newRow("path") << "/p"
                          << "/p";
    QTest::newRow("relative") << "p.flv"
                              << "/a/p.flv";
}

void TestUrlHelpers::resolveLocationFromSecurePage()
{
    QFETCH(QString, location);
    QFETCH(QString, resolved);
    QCOMPARE(ResolveLocation(location, QStringLiteral("/a/b"), true), resolved);
}

QTEST_GUILESS_MAIN(TestUrlHelpers)
#include "tst_urlhelpers.moc"
