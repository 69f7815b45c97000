// placeholder, replaced by the backend
