#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>

#include <functional>

// The HTTP proxy on loopback that every fetch of yt-dlp and ffmpeg goes through when the service refuses
// internal addresses: each request (a plain one in absolute form, or a CONNECT tunnel for HTTPS) names its
// host, which is looked up here like a page's (NameLookup), judged by the same rule, and connected to at the
// judged address. A refused request gets "403 Internal Address Refused" and nothing reaches the address.
// Only the service's own children may use it: they know its password. The user name tells whose fetch it is,
// so that a stream can say that its address was refused.
class FetchProxy : public QObject {
    Q_OBJECT

public:
    struct Settings {
        QByteArray password;  // asked of every request in Proxy-Authorization, with any user name
        std::function<bool(const QHostAddress &)> mayConnect;
        QString nameServers;  // as NameLookup takes them; empty: the system's
        int timeoutMilliseconds = 20000;  // for a request header, and for a connection without traffic
        int maxConnections = 64;
    };

    static constexpr QByteArrayView kRefusalReason = "Internal Address Refused";

    explicit FetchProxy(const Settings &settings, QObject *parent = nullptr);

    // Listens on a free port of 127.0.0.1.
    bool Listen(QString *error);
    // Also takes the clients of a socket that listens already: the one inside ffmpeg's SealedNetwork.
    bool AcceptAlsoOn(qintptr listener, QString *error);
    // "http://user:password@127.0.0.1:port", as yt-dlp and ffmpeg take a proxy; user: letters, digits, "-".
    // The port is where the client reaches us: by default our own on this machine's loopback.
    QString Address(const QString &user, quint16 port = 0) const;

    int OpenConnections() const { return openConnections; }
    // Requests refused for their address since the start: all, and those of one user until forgotten.
    int Refusals() const { return refusals; }
    int RefusalsOf(const QByteArray &user) const { return refusalsByUser.value(user); }
    void Forget(const QByteArray &user) { refusalsByUser.remove(user); }

private:
    friend class ProxyConnection;
    void OnNewConnection(QTcpServer *from);

    Settings settings;
    QTcpServer server;
    QTcpServer sealedServer;
    int openConnections = 0;
    int refusals = 0;
    QHash<QByteArray, int> refusalsByUser;
};
