#include "FetchProxy.h"
#include "ResolverTestSupport.h"

#include <QTest>

using namespace ResolverTestSupport;

// The proxy yt-dlp and ffmpeg fetch through when the service refuses internal addresses, against a real nginx.
class TestFetchProxy : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void judgesEachRequest_data();
    void judgesEachRequest();

private:
    NginxServer site;
};

void TestFetchProxy::initTestCase()
{
    site.WritePage("page.html", "<p>the page</p>");
    QString error;
    QVERIFY2(site.Start(&error), qPrintable(error));
}

void TestFetchProxy::judgesEachRequest_data()
{
    QTest::addColumn<bool>("allowLoopback");
    QTest::addColumn<QByteArray>("request");  // PORT stands for nginx's port, AUTH for good credentials
    QTest::addColumn<QByteArray>("answerStart");
    QTest::addColumn<QByteArray>("answerEnd");
    QTest::addColumn<int>("refusals");

    const QByteArray get = "GET http://127.0.0.1:PORT/page.html HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\n";
    const QByteArray connect = "CONNECT 127.0.0.1:PORT HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\n";
    const QByteArray inside = "GET /page.html HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
    QTest::newRow("plain request, sent on") << true << get + "AUTH\r\nConnection: keep-alive\r\n\r\n"
                                            << QByteArray("HTTP/1.1 200 OK") << QByteArray("<p>the page</p>") << 0;
    QTest::newRow("tunnel") << true << connect + "AUTH\r\n\r\n" + inside
                            << QByteArray("HTTP/1.1 200 Connection established\r\n\r\nHTTP/1.1 200 OK")
                            << QByteArray("<p>the page</p>") << 0;
    QTest::newRow("plain request to a refused address")
        << false << get + "AUTH\r\n\r\n"
        << QByteArray("HTTP/1.1 403 Internal Address Refused\r\n") << QByteArray() << 1;
    QTest::newRow("tunnel to a refused address")
        << false << connect + "AUTH\r\n\r\n" + inside << QByteArray("HTTP/1.1 403 Internal Address Refused\r\n")
        << QByteArray("\r\n\r\n") << 1;
    QTest::newRow("without credentials") << true << get + "\r\n"
                                         << QByteArray("HTTP/1.1 407 Proxy Authentication Required\r\n") << QByteArray()
                                         << 0;
    QTest::newRow("wrong password") << true
                                    << get + "Proxy-Authorization: Basic " + QByteArray("job:nope").toBase64()
            + "\r\n\r\n" << QByteArray("HTTP/1.1 407 ")
                                    << QByteArray() << 0;
    QTest::newRow("no host") << true << QByteArray("GET /page.html HTTP/1.1\r\nAUTH\r\n\r\n")
                             << QByteArray("HTTP/1.1 400 ") << QByteArray() << 0;
    QTest::newRow("other schemes") << true << QByteArray("GET ftp://127.0.0.1/x HTTP/1.1\r\nAUTH\r\n\r\n")
                                   << QByteArray("HTTP/1.1 400 ") << QByteArray() << 0;
}

void TestFetchProxy::judgesEachRequest()
{
    QFETCH(bool, allowLoopback);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, answerStart);
    QFETCH(QByteArray, answerEnd);
    QFETCH(int, refusals);
    FetchProxy::Settings settings;
    settings.password = "secret";
    settings.mayConnect = [allowLoopback](const QHostAddress &address) {
        return allowLoopback || !address.isLoopback();
    };
    FetchProxy proxy(settings);
    QVERIFY(proxy.Listen(nullptr));
    QVERIFY(proxy.Address("job").startsWith("http://job:secret@127.0.0.1:"));
    request.replace("PORT", QByteArray::number(site.Port()))
        .replace("AUTH", "Proxy-Authorization: Basic " + QByteArray("job:secret").toBase64());
    const QByteArray answer = ExchangeRaw(QUrl(proxy.Address("job")).port(), request);
    QVERIFY2(answer.startsWith(answerStart), answer.left(200).constData());
    QVERIFY2(answer.endsWith(answerEnd), answer.right(200).constData());
    QCOMPARE(proxy.RefusalsOf("job"), refusals);
    QCOMPARE(proxy.Refusals(), refusals);
    QTRY_COMPARE(proxy.OpenConnections(), 0);
}

QTEST_GUILESS_MAIN(TestFetchProxy)
#include "tst_fetchproxy.moc"
