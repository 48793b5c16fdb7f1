-- Identity database (insurance identification answers), as far as the program
-- reads it. Other systems fill it; the upper-case column names are quoted,
-- case-sensitive identifiers.

-- Like the region's server, set up with a Russian locale, it reads a date
-- text day first. (The program itself binds dates as dates.)
DO $$
BEGIN
    EXECUTE format('ALTER DATABASE %I SET datestyle TO %L', current_database(), 'ISO, DMY');
END
$$;

-- One identification answer per person and treatment period; the latest
-- (date_edit) counts. SMO_OK is NULL when the person was not found.
CREATE TABLE public.ident (
    "ENP"     text,
    "MCOD"    text,
    "SMO"     text,
    "SMO_OK"  text,
    "DATE_1"  date,
    "DATE_2"  date,
    "ODPOLIS" date,
    "EDPOLIS" date,
    "DR"      date,
    date_edit timestamp
);
CREATE INDEX ident_enp ON public.ident ("ENP", "DATE_1", "DATE_2");

CREATE TABLE public.dead (
    "ENP"       text,
    "DATE_DEAD" date
);
CREATE INDEX dead_enp ON public.dead ("ENP");

-- Register of persons with COVID-19.
CREATE TABLE public.covid (
    id    serial PRIMARY KEY,
    "ENP" text
);
CREATE INDEX covid_enp ON public.covid ("ENP");
