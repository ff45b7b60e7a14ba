#pragma once

#include "data/sync/pull_client.h"
#include "data/sync/sync_client.h"
#include "data/sync/sync_server_requests.h"

// The register's client of the server's push and pull endpoints; its requests also carry the
// extra sync headers.
class SyncClientHttp final : public SyncClient, public PullClient
{
public:
    SyncClientHttp(SyncServerAddress address, QString token, TimerFactory &timers,
                   SyncExtraHeaders extraHeaders = {});

    QCoro::Task<PushResult> push(std::vector<Event> events) override;
    QCoro::Task<PullResult> pull(QString cursor) override;

    static PushResult parsePushReply(const Json &reply);
    static PullResult parsePullReply(Json reply);

private:
    SyncServerRequests _requests;
    SyncExtraHeaders _extraHeaders;
};
