#include "app/app_links.h"

#ifndef MIVOLK_RELEASE_PAGE_URL
#define MIVOLK_RELEASE_PAGE_URL ""
#endif

namespace mivolk {

QString AppLinks::supportPage()
{
    return QStringLiteral("https://github.com/ostrane/mivolk/issues");
}

QString AppLinks::releasePage()
{
    return QStringLiteral(MIVOLK_RELEASE_PAGE_URL);
}

} // namespace mivolk
