// Boost.URL's compiled part, built here from the Boost 1.81 headers the
// project already installs, so no compiled Boost package is needed. A
// program may compile it only once: other files include Boost.URL's
// headers, never src.hpp.
#include <boost/url/src.hpp>
