#pragma once

#include "data/branches/branch.h"
#include "data/sync/sync_server_requests.h"

#include <vector>

// The server's branch list, the active registers of this branch and another branch's recent
// sales. These requests carry only the token, never the extra sync headers.
class BranchesClientHttp final
{
public:
    BranchesClientHttp(SyncServerAddress address, QString token, TimerFactory &timers);

    QCoro::Task<std::vector<Branch>> fetch();
    QCoro::Task<int> fetchActiveRegisters();
    // The objects of the reply's "sales" list, unchanged.
    QCoro::Task<std::vector<Json>> fetchBranchSales(QString branchId);

private:
    SyncServerRequests _requests;
};
