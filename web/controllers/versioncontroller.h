#ifndef VERSIONCONTROLLER_H
#define VERSIONCONTROLLER_H

#include "applicationcontroller.h"

// "versioncontroller": index() answers the web application's version as text/plain for every
// method.
class VersionController : public ApplicationController
{
    Q_OBJECT
public:
    VersionController();
    VersionController(const VersionController &other);

public slots:
    void index();
};

#endif // VERSIONCONTROLLER_H
