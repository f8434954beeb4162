#include "Requests.h"

#include <QTest>

namespace {

RequestInput Download(bool viaProxy, QByteArray target = "/a/b.flv?c=1")
{
    RequestInput input;
    input.downloadMode = true;
    input.viaProxy = viaProxy;
    input.serverName = "host:8080";
    input.target = std::move(target);
    return input;
}

RequestInput Resolution(bool viaProxy, QString pageAddress)
{
    RequestInput input;
    input.downloadMode = false;
    input.viaProxy = viaProxy;
    input.serverName = "resolver";
    input.target = "/ignored";
    input.pageAddress = std::move(pageAddress);
    return input;
}

RequestInput WithAuth(RequestInput input, QString login, QString pass)
{
    input.proxyAuth = true;
    input.proxyLogin = std::move(login);
    input.proxyPass = std::move(pass);
    return input;
}

}  // namespace

Q_DECLARE_METATYPE(RequestInput)

class TestRequests : public QObject {
    Q_OBJECT

private slots:
    void forms_data();
    void forms();
    void everyHeaderEndsWithOneEmptyLine_data();
    void everyHeaderEndsWithOneEmptyLine();
    void lengthCountsTheBodyAlone_data();
    void lengthCountsTheBodyAlone();
    void tunnelRequest_data();
    void tunnelRequest();
};

void TestRequests::forms_data()
{
    QTest::addColumn<RequestInput>("input");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("A: download, direct") << Download(false)
                                         << QByteArray("GET /a/b.flv?c=1 HTTP/1.0\r\n"
                                                       "User-Agent: Opera/9.00 (Windows NT 5.1; ru)\r\n"
                                                       "Host: host:8080\r\n"
                                                       "Accept: */*\r\n"
                                                       "Connection: Close\r\n"
                                                       "\r\n");
    RequestInput resumed = Download(true);
    resumed.rangeStart = 536870912;
    resumed.ifRange = "\"v1\"";
    QTest::newRow("rest of a download through the proxy")
        << resumed
        << QByteArray("GET http://host:8080/a/b.flv?c=1 HTTP/1.0\r\n"
                      "User-Agent: Opera/9.00 (Windows NT 5.1; ru)\r\n"
                      "Host: host:8080\r\n"
                      "Accept: */*\r\n"
                      "Range: bytes=536870912-\r\n"
                      "If-Range: \"v1\"\r\n"
                      "Proxy-Connection: Close\r\n"
                      "\r\n");
    RequestInput ranged = Download(false);
    ranged.rangeStart = 8388608;
    ranged.rangeEnd = 16777215;
    ranged.ifRange = "Tue, 08 Dec 2026 01:00:00 GMT";
    QTest::newRow("a range of a download, direct") << ranged
                                                   << QByteArray("GET /a/b.flv?c=1 HTTP/1.0\r\n"
                                                                 "User-Agent: Opera/9.00 (Windows NT 5.1; ru)\r\n"
                                                                 "Host: host:8080\r\n"
                                                                 "Accept: */*\r\n"
                                                                 "Range: bytes=8388608-16777215\r\n"
                                                                 "If-Range: Tue, 08 Dec 2026 01:00:00 GMT\r\n"
                                                                 "Connection: Close\r\n"
                                                                 "\r\n");
    QTest::newRow("A: proxy login configured but not used directly")
        << WithAuth(Download(false), "user", "secret")
        << QByteArray("GET /a/b.flv?c=1 HTTP/1.0\r\n"
                      "User-Agent: Opera/9.00 (Windows NT 5.1; ru)\r\n"
                      "Host: host:8080\r\n"
                      "Accept: */*\r\n"
                      "Connection: Close\r\n"
                      "\r\n");
    QTest::newRow("B: download through the proxy") << Download(true)
                                                   << QByteArray("GET http://host:8080/a/b.flv?c=1 HTTP/1.0\r\n"
                                                                 "User-Agent: Opera/9.00 (Windows NT 5.1; ru)\r\n"
                                                                 "Host: host:8080\r\n"
                                                                 "Accept: */*\r\n"
                                                                 "Proxy-Connection: Close\r\n"
                                                                 "\r\n");
    QTest::newRow("B: with the proxy's login") << WithAuth(Download(true), "user", "secret")
                                               << QByteArray("GET http://host:8080/a/b.flv?c=1 HTTP/1.0\r\n"
                                                             "User-Agent: Opera/9.00 (Windows NT 5.1; ru)\r\n"
                                                             "Host: host:8080\r\n"
                                                             "Accept: */*\r\n"
                                                             "Proxy-Connection: Close\r\n"
                                                             "Proxy-Authorization: Basic dXNlcjpzZWNyZXQ=\r\n"
                                                             "\r\n");
    QTest::newRow("B: empty login and password still send the line")
        << WithAuth(Download(true), "", "")
        << QByteArray("GET http://host:8080/a/b.flv?c=1 HTTP/1.0\r\n"
                      "User-Agent: Opera/9.00 (Windows NT 5.1; ru)\r\n"
                      "Host: host:8080\r\n"
                      "Accept: */*\r\n"
                      "Proxy-Connection: Close\r\n"
                      "Proxy-Authorization: Basic Og==\r\n"
                      "\r\n");
    QTest::newRow("C: resolution, direct")
        << Resolution(false, "http://www.youtube.com/watch?v=abc")
        << QByteArray("POST /xurl/ HTTP/1.0\r\n"
                      "Content-Type: application/x-www-form-urlencoded; charset=UTF-8\r\n"
                      "User-Agent: Opera/9.00 (Windows NT 5.1; ru)\r\n"
                      "Host: resolver\r\n"
                      "Accept: */*\r\n"
                      "Content-Length: 54\r\n"
                      "Content-Transfer-Encoding: binary\r\n"
                      "Connection: Close\r\n"
                      "\r\n"
                      "url=http%3A%2F%2Fwww%2Eyoutube%2Ecom%2Fwatch%3Fv%3Dabc\r\n");
    QTest::newRow("C: empty page address")
        << Resolution(false, "")
        << QByteArray("POST /xurl/ HTTP/1.0\r\n"
                      "Content-Type: application/x-www-form-urlencoded; charset=UTF-8\r\n"
                      "User-Agent: Opera/9.00 (Windows NT 5.1; ru)\r\n"
                      "Host: resolver\r\n"
                      "Accept: */*\r\n"
                      "Content-Length: 4\r\n"
                      "Content-Transfer-Encoding: binary\r\n"
                      "Connection: Close\r\n"
                      "\r\n"
                      "url=\r\n");
    QTest::newRow("C: login never sent directly")
        << WithAuth(Resolution(false, "a b"), "user", "secret")
        << QByteArray("POST /xurl/ HTTP/1.0\r\n"
                      "Content-Type: application/x-www-form-urlencoded; charset=UTF-8\r\n"
                      "User-Agent: Opera/9.00 (Windows NT 5.1; ru)\r\n"
                      "Host: resolver\r\n"
                      "Accept: */*\r\n"
                      "Content-Length: 7\r\n"
                      "Content-Transfer-Encoding: binary\r\n"
                      "Connection: Close\r\n"
                      "\r\n"
                      "url=a+b\r\n");
    QTest::newRow("resolution through the proxy")
        << Resolution(true, "http://r/А")
        << QByteArray("POST http://resolver/xurl/ HTTP/1.0\r\n"
                      "Content-Type: application/x-www-form-urlencoded; charset=UTF-8\r\n"
                      "User-Agent: Opera/9.00 (Windows NT 5.1; ru)\r\n"
                      "Host: resolver\r\n"
                      "Accept: */*\r\n"
                      "Content-Length: 31\r\n"
                      "Content-Transfer-Encoding: binary\r\n"
                      "Proxy-Connection: Close\r\n"
                      "\r\n"
                      "url=http%3A%2F%2Fr%2F%25D0%2590\r\n");
    QTest::newRow("resolution through the proxy with its login")
        << WithAuth(Resolution(true, "x"), "user", "secret")
        << QByteArray("POST http://resolver/xurl/ HTTP/1.0\r\n"
                      "Content-Type: application/x-www-form-urlencoded; charset=UTF-8\r\n"
                      "User-Agent: Opera/9.00 (Windows NT 5.1; ru)\r\n"
                      "Host: resolver\r\n"
                      "Accept: */*\r\n"
                      "Content-Length: 5\r\n"
                      "Content-Transfer-Encoding: binary\r\n"
                      "Proxy-Connection: Close\r\n"
                      "Proxy-Authorization: Basic dXNlcjpzZWNyZXQ=\r\n"
                      "\r\n"
                      "url=x\r\n");
}

void TestRequests::forms()
{
    QFETCH(RequestInput, input);
    QFETCH(QByteArray, expected);
    QCOMPARE(ComposeRequest(input), expected);
}

void TestRequests::everyHeaderEndsWithOneEmptyLine_data()
{
    QTest::addColumn<RequestInput>("input");
    QTest::newRow("A") << Download(false);
    QTest::newRow("B") << Download(true);
    QTest::newRow("B with login") << WithAuth(Download(true), "u", "p");
    QTest::newRow("C") << Resolution(false, "x");
    QTest::newRow("proxied resolution with login") << WithAuth(Resolution(true, "x"), "u", "p");
}

void TestRequests::everyHeaderEndsWithOneEmptyLine()
{
    QFETCH(RequestInput, input);
    const QByteArray request = ComposeRequest(input);
    const qsizetype end = request.indexOf("\r\n\r\n");
    QVERIFY(end > 0);
    QCOMPARE(request.indexOf("\r\n\r\n", end + 1), -1);
    QVERIFY(!request.sliced(end + 4).startsWith("\r\n"));
    QCOMPARE(request.count("\r\n\r\n"), 1);
}

void TestRequests::lengthCountsTheBodyAlone_data()
{
    QTest::addColumn<QString>("pageAddress");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("blanks become plus") << "a b c" << QByteArray("url=a+b+c");
    QTest::newRow("punctuation triples") << "a.b" << QByteArray("url=a%2Eb");
    // In its ASCII form first, as a browser would send it: UTF-8, percent-encoded, then form-encoded.
    QTest::newRow("cyrillic")
        << "http://example.com/Привет"
        << QByteArray("url=http%3A%2F%2Fexample%2Ecom%2F%25D0%259F%25D1%2580%25D0%25B8%25D0%25B2%25D0%25B5%25D1%2582");
}

void TestRequests::lengthCountsTheBodyAlone()
{
    QFETCH(QString, pageAddress);
    QFETCH(QByteArray, body);
    QCOMPARE(ResolutionBody(pageAddress), body);
    const QByteArray request = ComposeRequest(Resolution(false, pageAddress));
    QVERIFY(request.contains("\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n"));
    QVERIFY(request.endsWith("\r\n\r\n" + body + "\r\n"));
}

void TestRequests::tunnelRequest_data()
{
    QTest::addColumn<bool>("proxyAuth");
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("pass");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("without login") << false << "user"
                                   << "pass"
                                   << QByteArray("CONNECT video.example:443 HTTP/1.0\r\n"
                                                 "User-Agent: Opera/9.00 (Windows NT 5.1; ru)\r\n"
                                                 "Host: video.example:443\r\n"
                                                 "\r\n");
    QTest::newRow("with login") << true << "Aladdin"
                                << "open sesame"
                                << QByteArray("CONNECT video.example:443 HTTP/1.0\r\n"
                                              "User-Agent: Opera/9.00 (Windows NT 5.1; ru)\r\n"
                                              "Host: video.example:443\r\n"
                                              "Proxy-Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\n"
                                              "\r\n");
    QTest::newRow("empty login and password") << true << ""
                                              << ""
                                              << QByteArray("CONNECT video.example:443 HTTP/1.0\r\n"
                                                            "User-Agent: Opera/9.00 (Windows NT 5.1; ru)\r\n"
                                                            "Host: video.example:443\r\n"
                                                            "Proxy-Authorization: Basic Og==\r\n"
                                                            "\r\n");
}

void TestRequests::tunnelRequest()
{
    QFETCH(bool, proxyAuth);
    QFETCH(QString, login);
    QFETCH(QString, pass);
    QFETCH(QByteArray, expected);
    QCOMPARE(ComposeTunnelRequest("video.example:443", proxyAuth, login, pass), expected);
}

QTEST_GUILESS_MAIN(TestRequests)
#include "tst_requests.moc"
