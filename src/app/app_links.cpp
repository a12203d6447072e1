/*
 * Returns the support and release page addresses set at build time.
 */
#include "app/app_links.h"

#include "build_info.h"

namespace mivolk {

QString AppLinks::supportPage()
{
    return QStringLiteral(MIVOLK_SUPPORT_PAGE_URL);
}

QString AppLinks::releasePage()
{
    return QStringLiteral(MIVOLK_RELEASE_PAGE_URL);
}

} // namespace mivolk
