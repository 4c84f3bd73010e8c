#pragma once
// Answers modal requests in place of a person and keeps what was asked, for the duration of a test.
#include "components/Seams.h"

#include <QList>
#include <functional>

class ModalRecorder {
public:
    explicit ModalRecorder(std::function<int(moyin::TModalRequest&)> answer) {
        moyin::SetModalAnswerer([this, answer](moyin::TModalRequest& request) {
            const int result = answer(request);
            requests.append(request);
            return result;
        });
    }
    ~ModalRecorder() { moyin::SetModalAnswerer({}); }
    ModalRecorder(const ModalRecorder&) = delete;
    ModalRecorder& operator=(const ModalRecorder&) = delete;

    QList<moyin::TModalRequest> requests; // as they stood after the answer
};
