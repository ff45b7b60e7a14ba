#include "startup/register_history_fetch.h"

#include "data/recovery/register_history.h"
#include "data/sync/sync_client_http.h"
#include "data/sync/sync_server_address.h"

QCoro::Task<> bringRegisterHistoryFromServer(StoredCredentials credentials, QString databasePath,
                                             TimerFactory &timers, const Clock &clock)
{
    SyncClientHttp client(SyncServerAddress::parse(credentials.serverUrl), credentials.token, timers);
    RegisterHistory history(client, clock);
    co_await history.bringInto(databasePath, credentials.identity);
}
